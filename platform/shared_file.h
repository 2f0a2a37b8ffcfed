// Files with exclusive sharing: the stand-in for OpenFile with OF_SHARE_EXCLUSIVE.
//
// An exclusive open takes a non-blocking exclusive flock and then makes sure that no other process
// has the file open at all (a write lease where the kernel grants one, else a scan of
// /proc/*/fd). So a file that another program is still writing is "not available", and so is a
// file that another open of this process holds.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ShareOpen {
    Read,         // an existing file, for reading
    Write,        // an existing file, for writing; never created
    CreateWrite,  // created, or emptied when it exists, for writing
};

// A file descriptor, or -1 when the file cannot be opened with exclusive sharing, is not a
// regular file, or (Write, CreateWrite) is a symbolic link. `createMode` gives the permission
// bits of a created file, before the umask.
int SharedFile_Open(const char* path, ShareOpen how, unsigned createMode = 0644);

// True when a regular file exists at `path` and could be opened exclusively at this moment.
// Opens nothing that stays open.
bool SharedFile_IsAvailable(const char* path);

// _lread / _lwrite / _llseek / _lclose: -1 on failure.
long SharedFile_Read(int fd, void* buffer, std::size_t count);
long SharedFile_Write(int fd, const void* buffer, std::size_t count);
long SharedFile_SeekEnd(int fd);
// Reads up to `count` bytes at `offset` without moving the file position: the count, 0 at the
// end, -1 on failure.
long SharedFile_ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset);
// Cuts the open file (opened for writing) to `size` bytes; false on failure.
bool SharedFile_Truncate(int fd, std::uint64_t size);
// The size of the open file in `size`; false on failure.
bool SharedFile_SizeOf(int fd, std::uint64_t& size);
int SharedFile_Close(int fd);

// True when anything exists at `path`: a file, a directory, or a symbolic link (also one that
// points nowhere).
bool SharedFile_Exists(const char* path);
// Deletes the file (OF_DELETE). False when it cannot be deleted: no write permission on it,
// another program holds it open, or it is not a regular file. A symbolic link is deleted itself,
// whatever it points to.
bool SharedFile_Delete(const char* path);
// Renames `from` to `to`; false on failure.
bool SharedFile_Rename(const char* from, const char* to);
// The permission bits of an existing file, or `fallback`.
unsigned SharedFile_Mode(const char* path, unsigned fallback);
// The permission bits of the open file, or `fallback`.
unsigned SharedFile_ModeOf(int fd, unsigned fallback);
// The process's file mode creation mask.
unsigned SharedFile_Umask();
// Gives the open file exactly the permission bits `mode` (no umask); false on failure.
bool SharedFile_SetMode(int fd, unsigned mode);
