// The "Windows directory", where CORVN.INI and ZAL.INI live: $ZAL_WINDIR, else
// $XDG_CONFIG_HOME/corvane, else ~/.config/corvane.
#pragma once

#include <string>

std::string Windows_Directory();

// The full path of a profile file named without a directory ("ZAL.INI"); a name with a "/" is
// used as it stands.
std::string Windows_ProfilePath(const char* fileName);
