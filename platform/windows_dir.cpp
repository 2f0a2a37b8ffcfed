/*
 * Chooses the directory of the profile files from the environment and looks up a file in it,
 * whatever the case of its ASCII letters. Nothing is cached: a lookup of a bare name reads the
 * environment again and scans the directory if the exact name is not there. A name without a match
 * still gives a path, so a result does not mean that the file exists.
 */
#include "platform/windows_dir.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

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

}  // namespace

std::string Windows_Directory() {
    std::string directory = EnvironmentValue("ZAL_WINDIR");
    if (directory.empty()) {
        // An XDG_CONFIG_HOME that is not absolute is to be ignored.
        std::string config = EnvironmentValue("XDG_CONFIG_HOME");
        if (config.empty() || config.front() != '/') {
            config = HomeDirectory() + "/.config";
        }
        directory = config + "/corvane";
    }
    DropTrailingSeparators(directory);
    return directory;
}

std::string Windows_ProfilePath(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0') {
        return std::string();
    }
    if (std::strchr(fileName, '/') != nullptr) {
        return fileName;
    }
    const std::string directory = Windows_Directory();
    const std::string exact = directory + "/" + fileName;
    struct stat info {};
    // The exact name is tried first so that it wins over names that differ only in case, whatever
    // order readdir gives.
    if (stat(exact.c_str(), &info) == 0) {
        return exact;
    }
    // Windows finds "zal.ini" when asked for "ZAL.INI"; so does this.
    std::string found = exact;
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
