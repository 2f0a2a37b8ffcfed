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
