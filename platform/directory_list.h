// Listing a folder: the ordinary files in it that this process may both read and write.
#pragma once

#include <string>
#include <vector>

// The names of the entries of `directory` that are ordinary files (a symbolic link counts as the
// file it points to) which this process may read and write, in the order the directory gives them.
// Names that begin with a dot are included; choosing among the names is the caller's business. An
// empty `directory` means the current one. A directory that cannot be read gives no names, and a
// failure part way through gives the names found before it.
std::vector<std::string> Directory_ListReadWriteFiles(const std::string& directory);
