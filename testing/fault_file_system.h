// A file system for tests that fails where it is told to (the way leveldb's fault-injection Env
// does): a disk that fills up after a given number of bytes, a write or sync that fails, or an
// open that meets a replaced name. Everything else goes to the real files.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>

#include "platform/file_system.h"
#include "platform/shared_file.h"

class FaultFileSystem : public FileSystemWrapper {
  public:
    FaultFileSystem() : FileSystemWrapper(FileSystem_Real()) {}

    // The file written may grow to `bytes` of size; a write beyond it writes the piece that
    // fits and fails with ENOSPC, as a full file system does. 0: no limit.
    void setRoom(std::uint64_t bytes) { room_ = bytes; }
    // Sync calls fail with EIO while set.
    void failSyncs(bool fail) { failSyncs_ = fail; }
    // Called before every open for writing, with the count of opens so far: a test does its
    // step (a rename, a link) between two appends here.
    std::function<void(int)> beforeOpen;

    int syncs() const { return syncs_; }
    int opens() const { return opens_; }

    WriterOpen openForWriting(const char* path, bool create, unsigned createMode,
                              const FileKey& expected) override {
        if (beforeOpen) {
            beforeOpen(opens_);
        }
        ++opens_;
        return FileSystemWrapper::openForWriting(path, create, createMode, expected);
    }
    long write(int fd, const void* data, std::size_t count) override {
        if (room_ == 0) {
            return FileSystemWrapper::write(fd, data, count);
        }
        // The log is written at its end.
        const long at = SharedFile_SeekEnd(fd);
        const std::uint64_t offset = at < 0 ? 0 : static_cast<std::uint64_t>(at);
        if (offset + count <= room_) {
            return FileSystemWrapper::write(fd, data, count);
        }
        const std::size_t fits = offset < room_ ? static_cast<std::size_t>(room_ - offset) : 0;
        if (fits > 0) {
            (void)FileSystemWrapper::write(fd, data, fits);
        }
        errno = ENOSPC;
        return -1;
    }
    bool sync(int fd) override {
        ++syncs_;
        if (failSyncs_) {
            errno = EIO;
            return false;
        }
        return FileSystemWrapper::sync(fd);
    }

  private:
    std::uint64_t room_ = 0;
    bool failSyncs_ = false;
    int syncs_ = 0;
    int opens_ = 0;
};
