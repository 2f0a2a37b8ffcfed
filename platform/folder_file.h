// Opening a file of a folder that other accounts may write to (the product folder): a symbolic
// link is followed only where the kernel's protected_symlinks rule would follow it, applied to
// every folder that others can write to, and no check is separated from the open it guards.
//
// The folder is opened first; the file is opened relative to it with O_NOFOLLOW. When a link
// stands at the name, the link and the folder are looked at through that folder descriptor and
// the rule decides. A followed link is opened and then looked at again: the name must still hold
// the very link (same inode, same owner) that the rule allowed, else the open is refused.
#pragma once

#include <cstdint>
#include <string>

// What the rule looks at: the link's owner, the folder's owner and bits, and who follows.
struct LinkCase {
    std::uint32_t linkOwner = 0;
    std::uint32_t folderOwner = 0;
    unsigned folderMode = 0;  // permission bits of the folder (with the sticky bit)
    std::uint32_t follower = 0;
};

// Whether a link is followed: always in a folder that neither group nor others may write to;
// otherwise only a link owned by the folder's owner, by root (only root can make one), or by the
// follower itself (who then attacks only itself). This is the kernel's rule for sticky
// world-writable folders, applied to group- and world-writable ones alike, sticky or not.
bool FolderFile_MayFollow(const LinkCase& link);

enum class FolderOpenFailure {
    None,
    System,       // the system refused; error holds its number
    LinkRefused,  // a link that the rule does not follow stands at the name
    NotRegular,   // a directory, FIFO, device or socket stands at the name
    Linked,       // the file has a second name (a hard link); only with refuseHardLinks
    Replaced,     // another file than the expected one stands at the name
    Held,         // another program has the file open for writing (or holds its flock)
};

struct FolderOpen {
    int fd = -1;
    FolderOpenFailure failure = FolderOpenFailure::None;
    int error = 0;            // the system's error number (also set for the other failures)
    unsigned sharedBits = 0;  // bits a new file got for its folder (folder_owner.h), to keep
    bool ok() const { return fd >= 0; }
};

struct FolderOpenRequest {
    int access = 0;           // O_RDONLY, O_WRONLY or O_RDWR, with O_CREAT where wanted
    unsigned createMode = 0;  // the bits of a created file, before the umask
    bool followLinks = true;  // false: a link is never followed, whoever made it
    bool refuseHardLinks = false;
};

// Opens the regular file at `path` (O_CLOEXEC, O_NOCTTY, O_NONBLOCK; never O_TRUNC). A FIFO or
// device is not even opened for writing; a FIFO opened for reading does not block.
FolderOpen FolderFile_Open(const char* path, const FolderOpenRequest& request);

// True when a symbolic link stands at `path` that FolderFile_Open would not follow; for the
// operator's text after an open failed (the open itself decides, not this look).
bool FolderFile_IsRefusedLink(const char* path);

// Another process that has the file of `fd` open for writing (any descriptor but `fd` itself),
// as far as /proc shows it: its id and program name ("1234 tail"); empty when none is seen.
std::string FolderFile_OtherWriter(int fd);

// Which file: device and inode; 0, 0 for none known.
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool known() const { return device != 0 || inode != 0; }
    bool operator==(const FileKey&) const = default;
};

// A file of the folder opened for writing that excludes other writers, never readers: `fd`
// writes, `lockFd` (read-only) holds the file's exclusive flock and proved that no other
// descriptor anywhere had it open for writing (a read lease, which the kernel grants only then,
// or else a look through /proc). A link is never followed, and a file with a second name is
// refused, so nothing outside the folder is written, emptied or chmod'ed through it.
struct WriterOpen {
    int fd = -1;
    int lockFd = -1;
    FolderOpenFailure failure = FolderOpenFailure::None;
    int error = 0;
    std::string holder;       // Held: "pid program" of the other writer, where /proc tells
    unsigned sharedBits = 0;  // bits a new file got for its folder (folder_owner.h), to keep
    FileKey key;              // of the file opened
    bool ok() const { return fd >= 0; }
};

// Opens the regular file at `path` for writing as above; with `create`, a missing file is made
// with `createMode` and owner read and write (before the umask): the caller sets the final bits.
// With a known `expected`, a file at the name that is not that one is refused (Replaced). Never
// empties anything.
WriterOpen FolderFile_OpenForWriting(const char* path, bool create, unsigned createMode,
                                     const FileKey& expected = {});
// Closes both descriptors; 0, or -1 when the writing one could not be closed (errno).
int FolderFile_CloseWriter(WriterOpen& open);
