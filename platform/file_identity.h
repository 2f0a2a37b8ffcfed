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
    // The inode's change time: it moves with every write, also one that restores the size and
    // sets the modification time back (cp -p, touch -r), and with a change of owner or mode.
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const FileIdentity&) const = default;

    // The same file on the disk (device and inode), whatever has been done to its content.
    bool sameFile(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
    // The same file, with the same size, modification time and change time as `earlier`.
    bool unchangedSince(const FileIdentity& earlier) const { return *this == earlier; }
    // The same file with the same size and modification time: what still holds after this
    // process itself linked or renamed it, which moves the change time.
    bool contentUnchangedSince(const FileIdentity& earlier) const {
        return sameFile(earlier) && size == earlier.size &&
               modifiedSeconds == earlier.modifiedSeconds &&
               modifiedNanoseconds == earlier.modifiedNanoseconds;
    }
};

// The identity of the file at `path` (a symbolic link counts as the file it points to); false when
// nothing can be found there.
bool File_Identify(const std::string& path, FileIdentity& identity);

// The identity of the file open as descriptor `fd`; false (errno set) when fstat fails.
bool File_IdentifyOpen(int fd, FileIdentity& identity);

// Why `path` cannot be opened for reading as a regular file, or with `directory` as a directory,
// in the system's words ("No such file or directory", "Permission denied", "Is a directory");
// empty when it can.
std::string File_Problem(const std::string& path, bool directory = false);
