// Language libraries: resource-only Windows DLLs (PE32 and PE32+) read as data.
//
// The file is parsed, never executed and never mapped as code. A file that is not a valid
// library, or is truncated or malformed anywhere, fails to load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A module handle. Values below 32 mean that a library could not be loaded.
using ModuleHandle = std::uintptr_t;

// The program's own module. LoadLibrary never returns it; FreeLibrary ignores it; LoadString on it
// finds no string; LoadMenu on it gives the program's one-command fallback menu ("E&xit", 2008).
constexpr ModuleHandle kAppInstance = 32;

// Results of a failed LoadLibrary, the numbers that Windows gave them.
constexpr ModuleHandle kLoadOutOfMemory = 0;
constexpr ModuleHandle kLoadFileNotFound = 2;    // missing, unreadable, or not a regular file
constexpr ModuleHandle kLoadInvalidFormat = 11;  // not a valid library, truncated or malformed

ModuleHandle LoadLibrary(const char* path);
void FreeLibrary(ModuleHandle module);

// Copies string `id` (UTF-16 in the file, Windows-1252 here) into `buffer`, cut to room - 1
// characters, NUL-terminated; returns the length, 0 for a missing string or module.
int LoadString(ModuleHandle module, unsigned id, char* buffer, int room);

struct MenuItem {
    enum class Kind { Popup, Command, Separator };
    Kind kind = Kind::Command;
    std::uint16_t id = 0;            // command id (Command only)
    std::string caption;             // Windows-1252, with its "&" mnemonic
    std::vector<MenuItem> children;  // Popup only
};

struct Menu {
    std::vector<MenuItem> items;  // the menu bar
};

// The menu resource `name` ("menuMain"), matched as Windows matches a resource name: without
// regard to case. False when the module has no such menu; `menu` is then left as it was.
bool LoadMenu(ModuleHandle module, const char* name, Menu& menu);
