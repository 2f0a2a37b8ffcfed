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

#include "platform/folder_owner.h"

namespace {

// The bits that let another account change a folder's entries.
constexpr unsigned kOthersMayWrite = 0022;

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

int CloseKeepingErrno(int fd) {
    const int saved = errno;
    const int result = close(fd);
    errno = saved;
    return result;
}

FolderOpen Failed(FolderOpenFailure failure, int error) {
    FolderOpen result;
    result.failure = failure;
    result.error = error;
    return result;
}

// Opens the folder of `path` (its links are the folder's own business) and gives the last name.
int OpenFolderOf(const char* path, const char*& name) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) {
        name = path;
        return open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    name = slash + 1;
    if (slash == path) {
        return open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    const std::string folder(path, static_cast<std::size_t>(slash - path));
    return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool LinkAllowed(int folder, const struct stat& link) {
    struct stat info {};
    if (fstat(folder, &info) != 0) {
        return false;
    }
    LinkCase check;
    check.linkOwner = static_cast<std::uint32_t>(link.st_uid);
    check.folderOwner = static_cast<std::uint32_t>(info.st_uid);
    check.folderMode = static_cast<unsigned>(info.st_mode & 07777);
    check.follower = static_cast<std::uint32_t>(geteuid());
    return FolderFile_MayFollow(check);
}

// The open of a link that the rule allows. The target must be a regular file before it is
// opened (a device is not even opened), and afterwards the name must still hold the very link
// that was looked at: a link replaced in between is refused.
FolderOpen OpenThroughLink(int folder, const char* name, const struct stat& link, int flags) {
    struct stat target {};
    if (fstatat(folder, name, &target, 0) != 0) {
        return Failed(FolderOpenFailure::System, errno);
    }
    if (!S_ISREG(target.st_mode)) {
        return Failed(FolderOpenFailure::NotRegular, EINVAL);
    }
    FolderOpen opened;
    opened.fd = openat(folder, name, flags & ~(O_CREAT | O_NOFOLLOW));
    if (opened.fd < 0) {
        return Failed(FolderOpenFailure::System, errno);
    }
    struct stat after {};
    if (fstatat(folder, name, &after, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(after.st_mode) ||
        after.st_ino != link.st_ino || after.st_dev != link.st_dev || after.st_uid != link.st_uid) {
        CloseKeepingErrno(opened.fd);
        return Failed(FolderOpenFailure::LinkRefused, ELOOP);
    }
    return opened;
}

FolderOpen OpenAt(int folder, const char* name, const FolderOpenRequest& request) {
    const int flags = request.access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    // Two tries: a name that changes its kind between the look and the open is looked at again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat named {};
        const bool exists = fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0;
        if (!exists && (errno != ENOENT || (request.access & O_CREAT) == 0)) {
            return Failed(FolderOpenFailure::System, errno);
        }
        if (exists && S_ISLNK(named.st_mode)) {
            if (!request.followLinks || !LinkAllowed(folder, named)) {
                return Failed(FolderOpenFailure::LinkRefused, ELOOP);
            }
            return OpenThroughLink(folder, name, named, flags);
        }
        if (exists && !S_ISREG(named.st_mode)) {
            return Failed(FolderOpenFailure::NotRegular, S_ISDIR(named.st_mode) ? EISDIR : EINVAL);
        }
        FolderOpen opened;
        opened.fd = openat(folder, name, flags, static_cast<mode_t>(request.createMode & 07777));
        if (opened.fd >= 0) {
            // A file this open made stays usable by the folder's accounts.
            bool adopted = true;
            if (!exists) {
                opened.sharedBits = FolderOwner_Adopt(opened.fd, folder, false, adopted);
            }
            if (!adopted) {
                const int error = errno;
                CloseKeepingErrno(opened.fd);
                return Failed(FolderOpenFailure::System, error);
            }
            return opened;
        }
        if (errno != ELOOP && errno != ENOENT) {
            return Failed(FolderOpenFailure::System, errno);
        }
    }
    return Failed(FolderOpenFailure::System, EAGAIN);
}

}  // namespace

bool FolderFile_MayFollow(const LinkCase& link) {
    if ((link.folderMode & kOthersMayWrite) == 0) {
        return true;
    }
    return link.linkOwner == link.folderOwner || link.linkOwner == 0 ||
           link.linkOwner == link.follower;
}

FolderOpen FolderFile_Open(const char* path, const FolderOpenRequest& request) {
    if (path == nullptr || *path == '\0') {
        return Failed(FolderOpenFailure::System, ENOENT);
    }
    const char* name = nullptr;
    const int folder = OpenFolderOf(path, name);
    if (folder < 0) {
        return Failed(FolderOpenFailure::System, errno);
    }
    if (*name == '\0') {
        close(folder);
        return Failed(FolderOpenFailure::NotRegular, EISDIR);
    }
    FolderOpen opened = OpenAt(folder, name, request);
    close(folder);
    if (!opened.ok()) {
        return opened;
    }
    struct stat info {};
    if (fstat(opened.fd, &info) != 0) {
        const int error = errno;
        close(opened.fd);
        return Failed(FolderOpenFailure::System, error);
    }
    if (!S_ISREG(info.st_mode)) {
        close(opened.fd);
        return Failed(FolderOpenFailure::NotRegular, EINVAL);
    }
    if (request.refuseHardLinks && info.st_nlink > 1) {
        close(opened.fd);
        return Failed(FolderOpenFailure::Linked, EMLINK);
    }
    return opened;
}

bool FolderFile_IsRefusedLink(const char* path) {
    if (path == nullptr || *path == '\0') {
        return false;
    }
    const char* name = nullptr;
    const int folder = OpenFolderOf(path, name);
    if (folder < 0) {
        return false;
    }
    struct stat named {};
    const bool refused = *name != '\0' && fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         S_ISLNK(named.st_mode) && !LinkAllowed(folder, named);
    close(folder);
    return refused;
}

std::string FolderFile_OtherWriter(int fd) {
    struct stat own {};
    if (fstat(fd, &own) != 0) {
        return std::string();
    }
    const long self = static_cast<long>(getpid());
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return std::string();
    }
    std::string found;
    char buffer[320];
    while (found.empty()) {
        const dirent* process = readdir(proc);
        if (process == nullptr) {
            break;
        }
        if (!IsNumber(process->d_name)) {
            continue;
        }
        const long pid = std::atol(process->d_name);
        std::snprintf(buffer, sizeof buffer, "/proc/%s/fd", process->d_name);
        DIR* descriptors = opendir(buffer);
        if (descriptors == nullptr) {
            continue;
        }
        const int scanFd = dirfd(descriptors);
        while (const dirent* entry = readdir(descriptors)) {
            if (!IsNumber(entry->d_name)) {
                continue;
            }
            const int number = std::atoi(entry->d_name);
            if (pid == self && (number == fd || number == scanFd)) {
                continue;
            }
            struct stat other {};
            if (fstatat(scanFd, entry->d_name, &other, 0) != 0 || other.st_dev != own.st_dev ||
                other.st_ino != own.st_ino) {
                continue;
            }
            // The descriptor's access mode, from its fdinfo ("flags:\t0100001").
            std::snprintf(buffer, sizeof buffer, "/proc/%ld/fdinfo/%d", pid, number);
            unsigned flags = 0;
            bool known = false;
            if (std::FILE* info = std::fopen(buffer, "re")) {
                char line[128];
                while (!known && std::fgets(line, sizeof line, info) != nullptr) {
                    known = std::sscanf(line, "flags: %o", &flags) == 1;
                }
                std::fclose(info);
            }
            if (!known || (flags & O_ACCMODE) == O_RDONLY) {
                continue;
            }
            std::string program;
            std::snprintf(buffer, sizeof buffer, "/proc/%ld/comm", pid);
            if (std::FILE* comm = std::fopen(buffer, "re")) {
                char name[64] = {};
                if (std::fgets(name, sizeof name, comm) != nullptr) {
                    program = name;
                    while (!program.empty() && program.back() == '\n') {
                        program.pop_back();
                    }
                }
                std::fclose(comm);
            }
            found = std::to_string(pid) + (program.empty() ? "" : " " + program);
            break;
        }
        closedir(descriptors);
    }
    closedir(proc);
    return found;
}

namespace {

WriterOpen WriterFailed(FolderOpenFailure failure, int error) {
    WriterOpen result;
    result.failure = failure;
    result.error = error;
    return result;
}

// Whether another descriptor has the file of the read-only `fd` open for writing. A read lease
// is granted only when none has; it is taken and released at once. Where the kernel grants none
// (no right to it, a file system without leases) /proc is looked through instead.
bool OtherWriterSeen(int fd, std::string& holder) {
    // A lease break is signalled to its holder, by default with SIGIO, which would end the
    // process. SIGURG is ignored unless someone handles it.
    if (fcntl(fd, F_SETSIG, SIGURG) == 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return false;
    }
    const bool refused = errno == EAGAIN || errno == EBUSY;
    holder = FolderFile_OtherWriter(fd);
    return refused || !holder.empty();
}

}  // namespace

WriterOpen FolderFile_OpenForWriting(const char* path, bool create, unsigned createMode,
                                     const FileKey& expected) {
    FolderOpenRequest request;
    request.access = O_RDONLY | (create ? O_CREAT : 0);
    // The owner may read and write what it creates, so that the writing descriptor can be opened
    // through the reading one whatever the final bits; the caller sets those on the open file.
    request.createMode = createMode | 0600;
    request.followLinks = false;
    request.refuseHardLinks = true;
    const FolderOpen reading = FolderFile_Open(path, request);
    if (!reading.ok()) {
        return WriterFailed(reading.failure, reading.error);
    }
    WriterOpen result;
    result.lockFd = reading.fd;
    result.sharedBits = reading.sharedBits;
    struct stat info {};
    if (fstat(result.lockFd, &info) != 0) {
        const int error = errno;
        close(result.lockFd);
        return WriterFailed(FolderOpenFailure::System, error);
    }
    result.key.device = static_cast<std::uint64_t>(info.st_dev);
    result.key.inode = static_cast<std::uint64_t>(info.st_ino);
    if (expected.known() && !(result.key == expected)) {
        close(result.lockFd);
        return WriterFailed(FolderOpenFailure::Replaced, ESTALE);
    }
    std::string holder;
    if (flock(result.lockFd, LOCK_EX | LOCK_NB) != 0 || OtherWriterSeen(result.lockFd, holder)) {
        if (holder.empty()) {
            holder = FolderFile_OtherWriter(result.lockFd);
        }
        close(result.lockFd);
        WriterOpen held = WriterFailed(FolderOpenFailure::Held, EBUSY);
        held.holder = std::move(holder);
        return held;
    }
    // The writing descriptor is opened through the read-only one, so it is the very file checked.
    char own[40];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", result.lockFd);
    result.fd = open(own, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (result.fd < 0) {
        const int error = errno;
        close(result.lockFd);
        return WriterFailed(FolderOpenFailure::System, error);
    }
    return result;
}

int FolderFile_CloseWriter(WriterOpen& open) {
    int result = 0;
    if (open.fd >= 0) {
        result = close(open.fd) == 0 ? 0 : -1;
        open.fd = -1;
    }
    if (open.lockFd >= 0) {
        CloseKeepingErrno(open.lockFd);
        open.lockFd = -1;
    }
    return result;
}
