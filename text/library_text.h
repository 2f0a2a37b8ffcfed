// Texts read from a language library, made safe to show. A library is data that anyone who can
// write the language directory may replace; its texts go to the terminal, the log's notes and
// the windows. A control character in one could move the cursor, clear the screen or start an
// escape sequence on the operator's terminal, or begin a line of its own in the log. So every
// text is cleaned where it is read from the library: each C0 control (0x00 to 0x1F) but the tab,
// DEL (0x7F), and each byte that stands for a C1 control (the five bytes 0x81, 0x8D, 0x8F, 0x90
// and 0x9D, which Windows-1252 leaves undefined and which become U+0081 to U+009D) is replaced
// by '?'. The other bytes 0x80 to 0x9F are printable in Windows-1252 (€, „, …) and stay. No
// library text uses a line break on purpose; the tab separates the columns of a log entry.
#pragma once

#include <cstddef>

#include "platform/resource_library.h"

// The character that stands for a control character that a text may not hold.
constexpr char kControlReplacement = '?';

// Whether the Windows-1252 byte `c` is a control character that no shown text may hold.
bool Text_IsForbiddenControl(char c);

// Replaces each such control character among the first `length` bytes of `text`.
void Text_ReplaceControls(char* text, std::size_t length);

// LoadString of `module`, with the text cleaned: the one way a library's string is read.
int Text_LoadLibraryString(ModuleHandle module, unsigned id, char* buffer, int room);

// LoadMenu of `module`, with every caption cleaned.
bool Text_LoadLibraryMenu(ModuleHandle module, const char* name, Menu& menu);
