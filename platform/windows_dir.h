// The "Windows directory", where CORVN.INI and ZAL.INI live: $ZAL_WINDIR when set; else the
// first folder of the search order that holds a ZAL.INI; else the user's own folder, the first.
#pragma once

#include <string>
#include <vector>

std::string Windows_Directory();

// The folders searched without $ZAL_WINDIR, in order: the user's own ($XDG_CONFIG_HOME/corvane,
// else ~/.config/corvane), each absolute folder of $XDG_CONFIG_DIRS (else /etc/xdg) with
// /corvane, then /etc/corvane, where the packages put the system's settings.
std::vector<std::string> Windows_SearchOrder();

// The full path of a profile file named without a directory ("ZAL.INI"); a name with a "/" is
// used as it stands.
std::string Windows_ProfilePath(const char* fileName);
