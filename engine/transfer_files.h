// The transfer files that the Input choice offers, for the Input dialog and zal-cli input.
#pragma once

#include <string>
#include <vector>

// The extension of a transfer file, without its dot; matched without regard to letter case.
constexpr const char* kTransferFileExtension = "ZAL";

// The transfer files of `directory`: its ordinary files that this process may read and write,
// whose names end in ".ZAL" in any letter case and do not begin with a dot. Sorted as the dialog's
// sorted list shows them: A-Z equal to a-z, names that differ only in case in byte order. An empty
// `directory` means the current one; one that cannot be read gives no names.
std::vector<std::string> TransferFiles_List(const std::string& directory);
