// The program's own icons: 2011, the program (main window, About), and 2012, the Exit question.
#pragma once

#include <cstdint>

#include <QIcon>

// The icon with that resource number; an empty icon for any other number.
QIcon Program_Icon(std::uint16_t id);
