// Files with exclusive sharing: the stand-in for OpenFile with OF_SHARE_EXCLUSIVE.
//
// An exclusive open takes a non-blocking exclusive flock and then makes sure that no other process
// has the file open at all (a write lease where the kernel grants one, else a scan of
// /proc/*/fd). So a file that another program is still writing is "not available", and so is a
// file that another open of this process holds.
//
// Neither way always works: without CAP_LEASE the kernel grants a lease only to the file's owner,
// and a process may read the descriptors of another account's processes only with privileges.
// SharedFile_CheckHolders tells such a file apart ("cannot tell") from a free one.
#pragma once

#include <cstddef>
#include <cstdint>

enum class ShareOpen {
    Read,         // an existing file, for reading
    Write,        // an existing file, for writing; never created
    CreateWrite,  // created, or emptied when it exists, for writing
};

// A file descriptor, or -1 when the file cannot be opened with exclusive sharing, is not a
// regular file, or is a symbolic link: for Write and CreateWrite any link, for Read a link that
// FolderFile_MayFollow does not follow (errno ELOOP), as SharedFile_CheckHolders does too.
// `createMode` gives the permission bits of a created file, before the umask. A file of which it
// cannot be told whether others hold it (FileHolders::Unknown) is opened: whether to take such a
// transfer file is decided before, with SharedFile_CheckHolders; the files written are this
// program's own.
int SharedFile_Open(const char* path, ShareOpen how, unsigned createMode = 0644);

// Who else has a file open, as far as this process can see.
enum class FileHolders {
    None,     // nobody: a write lease was granted, or the descriptors of every process were read
    Other,    // another descriptor is open on the file (also one of this process), or another
              // exclusive open holds its flock
    Unknown,  // no lease, and the descriptors of some processes could not be read
};

// Why the write lease was not granted.
enum class LeaseOutcome {
    Granted,
    Held,          // another descriptor is open on the file
    NoRight,       // neither the file's owner nor CAP_LEASE
    NotSupported,  // the file system grants none (or leases are switched off)
    Failed,        // any other refusal
};

// What a file is at one moment: which file (device, inode) and its content's size and time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;  // -1: no file was looked at
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
    bool known() const { return size >= 0; }
    bool sameFile(const FileStamp& other) const {
        return known() && other.known() && device == other.device && inode == other.inode;
    }
};

struct FileHolderCheck {
    bool regularFile = false;  // a regular file is at the path and could be opened for reading;
                               // the rest is meaningful only then
    FileHolders holders = FileHolders::Other;
    bool lockHeld = false;  // another exclusive open (a program that shares files this way, such
                            // as a run of this program) holds the file's flock
    FileStamp stamp;        // of the file looked at
    LeaseOutcome lease = LeaseOutcome::Failed;
    bool procUnreadable = false;       // /proc itself could not be read
    unsigned unreadableProcesses = 0;  // processes whose descriptors could not be read
    long firstUnreadable = 0;          // the process id of one of them
};

// Whether a regular file exists at `path` and anybody else has it open, with what the answer
// rests on. Takes the file's exclusive flock for the moment of the check; leaves nothing open.
FileHolderCheck SharedFile_CheckHolders(const char* path);

// True when a regular file exists at `path` and this process can tell that nobody else has it
// open (SharedFile_CheckHolders finds FileHolders::None). Opens nothing that stays open.
bool SharedFile_IsAvailable(const char* path);

// _lread / _lwrite / _llseek / _lclose: -1 on failure.
long SharedFile_Read(int fd, void* buffer, std::size_t count);
long SharedFile_Write(int fd, const void* buffer, std::size_t count);
long SharedFile_SeekEnd(int fd);
// A second descriptor of the open file `fd`, placed at its start (the two share that place); -1
// with errno.
int SharedFile_DuplicateAtStart(int fd);
// Reads up to `count` bytes at `offset` without moving the file position: the count, 0 at the
// end, -1 on failure.
long SharedFile_ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset);
// Cuts the open file (opened for writing) to `size` bytes; false on failure.
bool SharedFile_Truncate(int fd, std::uint64_t size);
// The size of the open file in `size`; false on failure.
bool SharedFile_SizeOf(int fd, std::uint64_t& size);
int SharedFile_Close(int fd);
// True when `path` names the open file itself (the same device and inode).
bool SharedFile_IsFileAt(int fd, const char* path);
// The absolute path of an existing file, without symbolic links or "." and "..", into `out`
// (`room` bytes); `path` itself when it cannot be resolved or the result does not fit.
void SharedFile_FullPath(const char* path, char* out, std::size_t room);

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
