// The program's own icons: 2011, the program (main window, About), at 16, 24, 32, 48 and 256
// pixels from the SVG of its desktop entry, and 2012, the Exit question.
#pragma once

#include <cstdint>

#include <QIcon>

// The icon with that resource number; an empty icon for any other number.
QIcon Program_Icon(std::uint16_t id);
