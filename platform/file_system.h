// The file steps below the log and the backup, as one small interface: the real one works on the
// system's files, and tests wrap it (FileSystemWrapper) to fail a write, fill the disk or stop at
// a given step. Whoever builds a run passes one in; FileSystem_Real() is the default.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/folder_file.h"

class FileSystem {
  public:
    virtual ~FileSystem() = default;

    // A file of the product folder opened for writing, excluding other writers but not readers
    // (FolderFile_OpenForWriting).
    virtual WriterOpen openForWriting(const char* path, bool create, unsigned createMode,
                                      const FileKey& expected) = 0;
    // Writes all `count` bytes at the file's position: the count, or -1 with errno (ENOSPC on
    // a full disk); a piece may have been written before a failure.
    virtual long write(int fd, const void* data, std::size_t count) = 0;
    // The file's data on the disk (fdatasync); false with errno.
    virtual bool sync(int fd) = 0;
    virtual bool truncate(int fd, std::uint64_t size) = 0;
    virtual bool setMode(int fd, unsigned mode) = 0;
    virtual int close(WriterOpen& open) = 0;
    // Renames without ever replacing an existing file; false with errno.
    virtual bool rename(const char* from, const char* to) = 0;
};

// The system's files. Lives as long as the program; holds no state.
FileSystem& FileSystem_Real();

// Forwards every step to `target`; a test double overrides only the steps it changes.
class FileSystemWrapper : public FileSystem {
  public:
    explicit FileSystemWrapper(FileSystem& target) : target_(target) {}
    WriterOpen openForWriting(const char* path, bool create, unsigned createMode,
                              const FileKey& expected) override {
        return target_.openForWriting(path, create, createMode, expected);
    }
    long write(int fd, const void* data, std::size_t count) override {
        return target_.write(fd, data, count);
    }
    bool sync(int fd) override { return target_.sync(fd); }
    bool truncate(int fd, std::uint64_t size) override { return target_.truncate(fd, size); }
    bool setMode(int fd, unsigned mode) override { return target_.setMode(fd, mode); }
    int close(WriterOpen& open) override { return target_.close(open); }
    bool rename(const char* from, const char* to) override { return target_.rename(from, to); }

  private:
    FileSystem& target_;
};
