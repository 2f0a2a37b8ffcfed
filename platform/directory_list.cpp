#include "platform/directory_list.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

std::vector<std::string> Directory_ListReadWriteFiles(const std::string& directory) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    const fs::path folder = directory.empty() ? fs::path(".") : fs::path(directory);
    // The error_code forms throughout: a folder that fails while it is read ends the list, it does
    // not throw.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) {
            continue;
        }
        if (::access(it->path().c_str(), R_OK | W_OK) != 0) {
            continue;
        }
        names.push_back(it->path().filename().string());
    }
    return names;
}
