#include "platform/shared_file.h"

#include "platform/folder_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool IsNumber(const char* text) {
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

// Looks through every process's open descriptors for the file of `fd`. Our own descriptor `fd`
// does not count; every other one, in this process or another, does. A process whose
// descriptors may not be read leaves the answer open (Unknown) unless another holder is found; a
// process that ended meanwhile held nothing.
void ScanProcessDescriptors(int fd, FileHolderCheck& check) {
    struct stat own {};
    if (fstat(fd, &own) != 0) {
        check.holders = FileHolders::Other;
        return;
    }
    const pid_t self = getpid();
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        check.procUnreadable = true;
        check.holders = FileHolders::Unknown;
        return;
    }
    check.holders = FileHolders::None;
    char fdDirectory[sizeof(dirent::d_name) + 16];
    while (check.holders == FileHolders::None) {
        const dirent* process = readdir(proc);
        if (process == nullptr) {
            break;
        }
        if (!IsNumber(process->d_name)) {
            continue;
        }
        const long pid = std::atol(process->d_name);
        const bool isSelf = pid == static_cast<long>(self);
        std::snprintf(fdDirectory, sizeof fdDirectory, "/proc/%s/fd", process->d_name);
        DIR* descriptors = opendir(fdDirectory);
        if (descriptors == nullptr) {
            if (errno == EACCES || errno == EPERM) {
                if (check.unreadableProcesses++ == 0) {
                    check.firstUnreadable = pid;
                }
            }
            continue;
        }
        const int scanFd = dirfd(descriptors);
        while (const dirent* entry = readdir(descriptors)) {
            if (!IsNumber(entry->d_name)) {
                continue;
            }
            if (isSelf) {
                const int number = std::atoi(entry->d_name);
                if (number == fd || number == scanFd) {
                    continue;
                }
            }
            struct stat other {};
            // Follows the descriptor's link to the file it has open.
            if (fstatat(scanFd, entry->d_name, &other, 0) == 0 && other.st_dev == own.st_dev &&
                other.st_ino == own.st_ino) {
                check.holders = FileHolders::Other;
                break;
            }
        }
        closedir(descriptors);
    }
    closedir(proc);
    if (check.holders == FileHolders::None && check.unreadableProcesses > 0) {
        check.holders = FileHolders::Unknown;
    }
}

LeaseOutcome LeaseRefusal(int error) {
    switch (error) {
        case EAGAIN:
        case EBUSY:
            return LeaseOutcome::Held;
        case EACCES:
        case EPERM:
            return LeaseOutcome::NoRight;
        case EINVAL:
        case ENOSYS:
        case ENOTSUP:
            return LeaseOutcome::NotSupported;
        default:
            return LeaseOutcome::Failed;
    }
}

// Whether any descriptor but `fd` is open on its file anywhere on the machine. A write lease is
// granted only when no other descriptor is open on the file; it is taken and released at once.
// Where the kernel grants none (not the owner without CAP_LEASE, a file system without leases),
// the descriptors of all processes are compared instead.
void ProbeHolders(int fd, FileHolderCheck& check) {
    // A lease break is signalled to its holder, by default with SIGIO, which would end the
    // process. SIGURG is ignored unless someone handles it.
    check.lease = LeaseOutcome::Failed;
    if (fcntl(fd, F_SETSIG, SIGURG) == 0) {
        if (fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
            fcntl(fd, F_SETLEASE, F_UNLCK);
            check.lease = LeaseOutcome::Granted;
            check.holders = FileHolders::None;
            return;
        }
        check.lease = LeaseRefusal(errno);
        if (check.lease == LeaseOutcome::Held) {
            check.holders = FileHolders::Other;
            return;
        }
    }
    ScanProcessDescriptors(fd, check);
}

// Only a holder that was seen refuses an open; see SharedFile_Open.
bool HeldByOthers(int fd) {
    FileHolderCheck check;
    ProbeHolders(fd, check);
    return check.holders == FileHolders::Other;
}

FileStamp StampOf(int fd) {
    struct stat info {};
    FileStamp stamp;
    if (fstat(fd, &info) == 0) {
        stamp.device = static_cast<std::uint64_t>(info.st_dev);
        stamp.inode = static_cast<std::uint64_t>(info.st_ino);
        stamp.size = static_cast<std::int64_t>(info.st_size);
        stamp.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                           static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    }
    return stamp;
}

// O_NONBLOCK keeps a FIFO from holding the open until a writer or reader appears; on the regular
// files that stay open it has no effect. The files written (the log, an old backup) are never
// reached through a symbolic link, so a link planted under their name changes nothing.
int OpenFlags(ShareOpen how) {
    switch (how) {
        case ShareOpen::Read:
            return O_RDONLY | O_NONBLOCK;
        case ShareOpen::Write:
            return O_WRONLY | O_NONBLOCK | O_NOFOLLOW;
        case ShareOpen::CreateWrite:
            // Not O_TRUNC: a file that someone else holds must not be emptied before we know.
            return O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW;
    }
    return O_RDONLY | O_NONBLOCK;
}

// A directory, FIFO, device or socket is never opened as one of these files: looked at before
// the open, so that a device is not even opened, and again on the open descriptor, which is the
// file actually used. A missing file passes here (a create makes it).
bool IsRegularOrMissing(const char* path, ShareOpen how) {
    struct stat info {};
    const int found = how == ShareOpen::Read ? stat(path, &info) : lstat(path, &info);
    return found != 0 || S_ISREG(info.st_mode);
}

bool IsRegular(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

int CloseKeepingErrno(int fd) {
    const int saved = errno;
    const int result = close(fd);
    errno = saved;
    return result;
}

}  // namespace

// A file read from the product folder: a link is followed only where FolderFile_MayFollow
// allows it. -1 with errno (ELOOP for a refused link, EINVAL for what is not a regular file).
static int OpenForReading(const char* path) {
    FolderOpenRequest request;
    request.access = O_RDONLY;
    const FolderOpen opened = FolderFile_Open(path, request);
    if (!opened.ok()) {
        errno = opened.failure == FolderOpenFailure::NotRegular ? EINVAL : opened.error;
    }
    return opened.fd;
}

int SharedFile_Open(const char* path, ShareOpen how, unsigned createMode) {
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    if (how != ShareOpen::Read && !IsRegularOrMissing(path, how)) {
        errno = EINVAL;
        return -1;
    }
    const int fd = how == ShareOpen::Read ? OpenForReading(path)
                                          : open(path, OpenFlags(how) | O_CLOEXEC | O_NOCTTY,
                                                 static_cast<mode_t>(createMode & 07777));
    if (fd < 0) {
        return -1;
    }
    if (!IsRegular(fd)) {
        CloseKeepingErrno(fd);
        errno = EINVAL;
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || HeldByOthers(fd)) {
        CloseKeepingErrno(fd);
        errno = EBUSY;
        return -1;
    }
    if (how == ShareOpen::CreateWrite && ftruncate(fd, 0) != 0) {
        CloseKeepingErrno(fd);
        return -1;
    }
    return fd;
}

FileHolderCheck SharedFile_CheckHolders(const char* path) {
    FileHolderCheck check;
    if (path == nullptr || *path == '\0') {
        return check;
    }
    const int fd = OpenForReading(path);
    if (fd < 0) {
        return check;
    }
    if (IsRegular(fd)) {
        check.regularFile = true;
        check.stamp = StampOf(fd);
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            check.holders = FileHolders::Other;
            check.lockHeld = errno == EWOULDBLOCK;
        } else {
            ProbeHolders(fd, check);
        }
    }
    close(fd);
    return check;
}

bool SharedFile_IsAvailable(const char* path) {
    const FileHolderCheck check = SharedFile_CheckHolders(path);
    return check.regularFile && check.holders == FileHolders::None;
}

long SharedFile_Read(int fd, void* buffer, std::size_t count) {
    // Like _lread on a file: a short count means the end of the file, so keep reading until the
    // count is met or the end is reached, whatever the descriptor delivers per call.
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = read(fd, out + done, count - done);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long>(done);
}

long SharedFile_Write(int fd, const void* buffer, std::size_t count) {
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = write(fd, in + done, count - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (put == 0) {
            return -1;
        }
        done += static_cast<std::size_t>(put);
    }
    return static_cast<long>(done);
}

long SharedFile_SeekEnd(int fd) {
    return static_cast<long>(lseek(fd, 0, SEEK_END));
}

int SharedFile_DuplicateAtStart(int fd) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return -1;
    }
    if (lseek(copy, 0, SEEK_SET) != 0) {
        const int error = errno;
        close(copy);
        errno = error;
        return -1;
    }
    return copy;
}

long SharedFile_ReadAt(int fd, void* buffer, std::size_t count, std::uint64_t offset) {
    while (true) {
        const ssize_t got = pread(fd, buffer, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return static_cast<long>(got);
    }
}

bool SharedFile_Truncate(int fd, std::uint64_t size) {
    return ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool SharedFile_SizeOf(int fd, std::uint64_t& size) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool SharedFile_IsFileAt(int fd, const char* path) {
    struct stat open {};
    struct stat named {};
    if (path == nullptr || *path == '\0' || fstat(fd, &open) != 0 || stat(path, &named) != 0) {
        return false;
    }
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

void SharedFile_FullPath(const char* path, char* out, std::size_t room) {
    if (room == 0) {
        return;
    }
    char* resolved = path != nullptr && *path != '\0' ? realpath(path, nullptr) : nullptr;
    const char* chosen = resolved != nullptr && std::strlen(resolved) < room ? resolved : path;
    std::snprintf(out, room, "%s", chosen != nullptr ? chosen : "");
    std::free(resolved);
}

int SharedFile_Close(int fd) {
    return close(fd) == 0 ? 0 : -1;
}

bool SharedFile_Exists(const char* path) {
    struct stat info {};
    return path != nullptr && lstat(path, &info) == 0;
}

bool SharedFile_Delete(const char* path) {
    struct stat info {};
    if (path == nullptr || lstat(path, &info) != 0) {
        return false;
    }
    // A symbolic link is removed itself; what it points to is neither looked at nor touched.
    if (S_ISLNK(info.st_mode)) {
        return unlink(path) == 0;
    }
    // A read-only file is not deleted, even by a user whom the permissions would not stop.
    if (S_ISDIR(info.st_mode) || (info.st_mode & S_IWUSR) == 0 || access(path, W_OK) != 0) {
        return false;
    }
    // Held exclusively while it is removed, so a file in use elsewhere stays.
    const int fd = SharedFile_Open(path, ShareOpen::Write);
    if (fd < 0) {
        return false;
    }
    const bool removed = unlink(path) == 0;
    close(fd);
    return removed;
}

bool SharedFile_Rename(const char* from, const char* to) {
    if (from == nullptr || to == nullptr) {
        return false;
    }
    // As on the original platform, a rename never replaces an existing file.
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without RENAME_NOREPLACE: a hard link fails when the target exists.
    if (link(from, to) != 0) {
        return false;
    }
    if (unlink(from) != 0) {
        unlink(to);
        return false;
    }
    return true;
}

unsigned SharedFile_Mode(const char* path, unsigned fallback) {
    struct stat info {};
    if (path == nullptr || stat(path, &info) != 0) {
        return fallback;
    }
    return static_cast<unsigned>(info.st_mode & 07777);
}

unsigned SharedFile_ModeOf(int fd, unsigned fallback) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return fallback;
    }
    return static_cast<unsigned>(info.st_mode & 07777);
}

unsigned SharedFile_Umask() {
    // /proc/self/status shows the mask without changing it; umask() can only read it by setting
    // it, for a moment in which another thread would create files without it.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) {
            return mask & 0777;
        }
    }
    const mode_t mask = umask(022);
    umask(mask);
    return static_cast<unsigned>(mask & 0777);
}

bool SharedFile_SetMode(int fd, unsigned mode) {
    return fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0;
}
