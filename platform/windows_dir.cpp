#include "platform/windows_dir.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Where the packages put the settings of the whole system.
constexpr const char* kSystemDirectory = "/etc/corvane";
// The file whose presence makes a folder the settings folder.
constexpr const char* kSettingsFile = "ZAL.INI";

// An unset variable and an empty one both give "", so callers move on to their next choice in
// either case.
std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string HomeDirectory() {
    std::string home = EnvironmentValue("HOME");
    if (!home.empty()) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return ".";
}

void DropTrailingSeparators(std::string& path) {
    // The size check keeps the root: "/w/dir//" becomes "/w/dir", but "/" stays "/".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
}

bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char ca = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        char cb = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (ca != cb) {
            return false;
        }
    }
    // At least one string has ended here, so they are equal only if both have: "ZAL" against
    // "ZAL.INI" compares the terminator with '.'.
    return *a == *b;
}

// The path of the entry of `directory` named `fileName`, as Windows finds it: "zal.ini" when
// asked for "ZAL.INI" too, the exact name first; empty when there is none.
std::string FindNoCase(const std::string& directory, const char* fileName) {
    const std::string exact = directory + "/" + fileName;
    struct stat info {};
    if (stat(exact.c_str(), &info) == 0) {
        return exact;
    }
    std::string found;
    if (DIR* folder = opendir(directory.c_str())) {
        while (const dirent* item = readdir(folder)) {
            if (EqualNoCase(item->d_name, fileName)) {
                found = directory + "/" + item->d_name;
                break;
            }
        }
        closedir(folder);
    }
    return found;
}

}  // namespace

std::vector<std::string> Windows_SearchOrder() {
    std::vector<std::string> order;
    // An XDG_CONFIG_HOME that is not absolute is to be ignored.
    std::string config = EnvironmentValue("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') {
        config = HomeDirectory() + "/.config";
    }
    order.push_back(config + "/corvane");
    // XDG_CONFIG_DIRS is a colon-separated list of absolute folders, /etc/xdg when unset.
    std::string systemDirs = EnvironmentValue("XDG_CONFIG_DIRS");
    if (systemDirs.empty()) {
        systemDirs = "/etc/xdg";
    }
    std::size_t start = 0;
    while (start <= systemDirs.size()) {
        std::size_t end = systemDirs.find(':', start);
        if (end == std::string::npos) {
            end = systemDirs.size();
        }
        std::string dir = systemDirs.substr(start, end - start);
        if (!dir.empty() && dir.front() == '/') {
            DropTrailingSeparators(dir);
            order.push_back(dir + "/corvane");
        }
        start = end + 1;
    }
    order.push_back(kSystemDirectory);
    for (std::string& dir : order) {
        DropTrailingSeparators(dir);
    }
    return order;
}

std::string Windows_Directory() {
    std::string directory = EnvironmentValue("ZAL_WINDIR");
    if (!directory.empty()) {
        DropTrailingSeparators(directory);
        return directory;
    }
    const std::vector<std::string> order = Windows_SearchOrder();
    for (const std::string& candidate : order) {
        if (!FindNoCase(candidate, kSettingsFile).empty()) {
            return candidate;
        }
    }
    // Settings found nowhere are the user's own to create.
    return order.front();
}

std::string Windows_ProfilePath(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        return std::string();
    }
    if (std::strchr(fileName, '/') != nullptr) {
        return fileName;
    }
    const std::string directory = Windows_Directory();
    const std::string found = FindNoCase(directory, fileName);
    return found.empty() ? directory + "/" + fileName : found;
}
