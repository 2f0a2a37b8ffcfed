#include "platform/file_system.h"

#include <unistd.h>

#include "platform/shared_file.h"

namespace {

class RealFileSystem final : public FileSystem {
  public:
    WriterOpen openForWriting(const char* path, bool create, unsigned createMode,
                              const FileKey& expected) override {
        return FolderFile_OpenForWriting(path, create, createMode, expected);
    }
    long write(int fd, const void* data, std::size_t count) override {
        return SharedFile_Write(fd, data, count);
    }
    bool sync(int fd) override { return fdatasync(fd) == 0; }
    bool truncate(int fd, std::uint64_t size) override { return SharedFile_Truncate(fd, size); }
    bool setMode(int fd, unsigned mode) override { return SharedFile_SetMode(fd, mode); }
    int close(WriterOpen& open) override { return FolderFile_CloseWriter(open); }
    bool rename(const char* from, const char* to) override { return SharedFile_Rename(from, to); }
};

}  // namespace

FileSystem& FileSystem_Real() {
    static RealFileSystem real;
    return real;
}
