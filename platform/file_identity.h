// Telling one file from another under the same name: a file replaced, rewritten or grown since it
// was last looked at has another identity.
#pragma once

#include <cstdint>
#include <string>

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at `path` (a symbolic link counts as the file it points to); false when
// nothing can be found there.
bool File_Identify(const std::string& path, FileIdentity& identity);

// Why `path` cannot be opened for reading as a regular file, or with `directory` as a directory,
// in the system's words ("No such file or directory", "Permission denied", "Is a directory");
// empty when it can.
std::string File_Problem(const std::string& path, bool directory = false);
