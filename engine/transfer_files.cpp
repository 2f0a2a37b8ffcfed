#include "engine/transfer_files.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/directory_list.h"
#include "settings/settings.h"

namespace {

// Only A-Z fold: the names are bytes of the host's file system, not text of one code page.
unsigned char FoldLetter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

// Negative, zero or positive, as strcmp, with A-Z equal to a-z.
int CompareFolded(const std::string& a, const std::string& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const int difference = FoldLetter(a[i]) - FoldLetter(b[i]);
        if (difference != 0) {
            return difference;
        }
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool IsTransferFileName(const std::string& name) {
    const std::size_t extensionLength = std::strlen(kTransferFileExtension);
    // A leading dot hides a file, ".ZAL" included.
    if (name.empty() || name[0] == '.' || name.size() <= extensionLength + 1) {
        return false;
    }
    const std::size_t dot = name.size() - extensionLength - 1;
    // A name that Input could not hold is no choice.
    return name[dot] == '.' && CompareFolded(name.substr(dot + 1), kTransferFileExtension) == 0 &&
           Settings_IsTransferFileName(name.c_str());
}

}  // namespace

std::vector<std::string> TransferFiles_List(const std::string& directory) {
    std::vector<std::string> names = Directory_ListReadWriteFiles(directory);
    std::erase_if(names, [](const std::string& name) { return !IsTransferFileName(name); });
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int order = CompareFolded(a, b);
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}
