#include "platform/archive_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/folder_owner.h"

namespace {

constexpr std::size_t kStampRoom = 17;  // "YYYYMMDDTHHMMSSZ" and the NUL

bool IsRegularAt(int folder, const char* name) {
    struct stat info {};
    return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

ArchiveFolder::~ArchiveFolder() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool ArchiveFolder::open(const std::string& parent, const std::string& name, unsigned createMode) {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    const char* parentPath = parent.empty() ? "." : parent.c_str();
    const int parentFd = ::open(parentPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) {
        error_ = errno;
        return false;
    }
    const bool made = mkdirat(parentFd, name.c_str(), static_cast<mode_t>(createMode & 0777)) == 0;
    if (!made && errno != EEXIST) {
        error_ = errno;
        close(parentFd);
        return false;
    }
    // O_NOFOLLOW: a symbolic link named like the folder is refused (ELOOP), also one that points
    // to a directory; O_DIRECTORY refuses everything else that is not a directory (ENOTDIR).
    fd_ = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    error_ = fd_ < 0 ? errno : 0;
    // A folder this open made stays usable by the accounts of the folder it is in.
    bool adopted = true;
    if (fd_ >= 0 && made) {
        FolderOwner_Adopt(fd_, parentFd, true, adopted);
    }
    if (!adopted) {
        error_ = errno;
        close(fd_);
        fd_ = -1;
    }
    close(parentFd);
    return fd_ >= 0;
}

bool ArchiveFolder::moveIn(const std::string& from, const std::string& name) {
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    if (renameat2(AT_FDCWD, from.c_str(), fd_, name.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    error_ = errno;
    if (error_ != EINVAL && error_ != ENOSYS) {
        return false;
    }
    // A file system without RENAME_NOREPLACE: a hard link fails when the name is taken.
    if (linkat(AT_FDCWD, from.c_str(), fd_, name.c_str(), 0) != 0) {
        error_ = errno;
        return false;
    }
    if (unlink(from.c_str()) != 0) {
        error_ = errno;
        unlinkat(fd_, name.c_str(), 0);
        return false;
    }
    return true;
}

std::vector<std::string> ArchiveFolder::regularFiles() const {
    std::vector<std::string> names;
    if (fd_ < 0) {
        return names;
    }
    // fdopendir takes the descriptor it is given; the folder keeps its own.
    const int listFd = fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) {
        return names;
    }
    DIR* folder = fdopendir(listFd);
    if (folder == nullptr) {
        close(listFd);
        return names;
    }
    // The copy shares the position of fd_, which an earlier listing may have moved.
    rewinddir(folder);
    while (const dirent* entry = readdir(folder)) {
        if (IsRegularAt(fd_, entry->d_name)) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(folder);
    return names;
}

bool ArchiveFolder::remove(const std::string& name) {
    if (fd_ < 0 || !IsRegularAt(fd_, name.c_str())) {
        return false;
    }
    if (unlinkat(fd_, name.c_str(), 0) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

PathInfo Path_Inspect(const std::string& path) {
    PathInfo result;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return result;
    }
    result.kind = S_ISREG(info.st_mode) ? PathKind::RegularFile : PathKind::Other;
    result.size =
        result.kind == PathKind::RegularFile ? static_cast<std::uint64_t>(info.st_size) : 0;
    return result;
}

std::string System_ErrorText(int error) {
    char text[256];
    // The GNU strerror_r returns its text, which need not be in `text`.
    return strerror_r(error, text, sizeof text);
}

std::int64_t System_UtcNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::string System_UtcStamp(std::int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char stamp[kStampRoom] = {};
    if (gmtime_r(&time, &utc) == nullptr ||
        std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc) != kStampRoom - 1) {
        return std::string();
    }
    return stamp;
}
