#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_identity_stat.h"

void File_IdentityFromStat(const struct stat& info, FileIdentity& identity) {
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    identity.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    identity.changedSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    identity.changedNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
}

bool File_Identify(const std::string& path, FileIdentity& identity) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    File_IdentityFromStat(info, identity);
    return true;
}

bool File_IdentifyOpen(int fd, FileIdentity& identity) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return false;
    }
    File_IdentityFromStat(info, identity);
    return true;
}

std::string File_Problem(const std::string& path, bool directory) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from waiting, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(
        path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (directory ? O_DIRECTORY : 0));
    if (fd < 0) {
        return std::strerror(errno);
    }
    struct stat info {};
    const bool statted = ::fstat(fd, &info) == 0;
    // Saved at once, because close() may change errno.
    const int statError = errno;
    ::close(fd);
    if (!statted) {
        return std::strerror(statError);
    }
    if (!directory && !S_ISREG(info.st_mode)) {
        return std::strerror(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    }
    return std::string();
}
