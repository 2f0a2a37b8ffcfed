// The archive folder: a folder beside the transfer file into which old logs and backups are
// moved instead of being emptied or deleted.
//
// The folder is reached without following a symbolic link: it must be a real directory. Files are
// moved into it by a rename that never replaces anything, so an archived file is never lost to a
// later one of the same name. Failures keep the system's error number, so that the caller can say
// why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An open archive folder; closed when it goes out of scope.
class ArchiveFolder {
  public:
    ArchiveFolder() = default;
    ~ArchiveFolder();
    ArchiveFolder(const ArchiveFolder&) = delete;
    ArchiveFolder& operator=(const ArchiveFolder&) = delete;

    // Opens the folder `name` inside `parent` (an empty `parent` is the current folder), creating
    // it with the bits `createMode` (less the umask) when it is missing. False, with error(), when
    // it cannot be created or opened, and when something else than a directory stands there: a
    // symbolic link (also one to a directory), a file, a device.
    bool open(const std::string& parent, const std::string& name, unsigned createMode);
    bool isOpen() const { return fd_ >= 0; }

    // Moves the file at `from` into the folder as `name`. False, with error(), when it cannot;
    // error() is EEXIST when something of that name is already in the folder, which stays as it
    // was. A symbolic link at `from` would be moved as the link.
    bool moveIn(const std::string& from, const std::string& name);

    // The names of the regular files in the folder (symbolic links and every other kind left
    // out), in no particular order.
    std::vector<std::string> regularFiles() const;

    // Removes the regular file `name` of the folder; false when it is not one or cannot be
    // removed.
    bool remove(const std::string& name);

    // The system's error number of the latest failure.
    int error() const { return error_; }

  private:
    int fd_ = -1;
    int error_ = 0;
};

// What `path` is, seen without following a symbolic link.
enum class PathKind { Missing, RegularFile, Other };
struct PathInfo {
    PathKind kind = PathKind::Missing;
    std::uint64_t size = 0;  // of a regular file
};
PathInfo Path_Inspect(const std::string& path);

// The system's text for an error number, such as "Permission denied".
std::string System_ErrorText(int error);

// Seconds since 1970-01-01 00:00 UTC, by the system's clock.
std::int64_t System_UtcNow();

// The UTC time `seconds` as "YYYYMMDDTHHMMSSZ" (16 characters), such as "20261222T031500Z".
std::string System_UtcStamp(std::int64_t seconds);
