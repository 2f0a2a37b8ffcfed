#include "platform/password_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// More than any password; the first line is looked for within this many bytes.
constexpr std::size_t kReadMost = 4096;

PasswordResult Refused(std::string problem) {
    PasswordResult result;
    result.problem = std::move(problem);
    return result;
}

// Why the opened file may not give a password; empty when it may.
std::string PolicyProblem(const std::string& path, const struct stat& status) {
    if (!S_ISREG(status.st_mode)) {
        return "the password file " + path + " is not a regular file";
    }
    // Someone else's file could have been readable, or be changed, by its owner.
    if (status.st_uid != geteuid() && status.st_uid != 0) {
        return "the password file " + path +
               " belongs to another user; it must belong to you or to root";
    }
    if ((status.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0) {
        return "the password file " + path +
               " can be read or written by its group or others; allow only its owner (chmod 600)";
    }
    return std::string();
}

}  // namespace

PasswordResult PasswordFile_Read(const std::string& path) {
    // No symbolic link is followed, and a FIFO does not hold the open until a writer appears.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP) {
            return Refused("the password file " + path +
                           " is a symbolic link; name the file itself");
        }
        return Refused("cannot read the password file " + path +
                       ", it cannot be opened: " + std::strerror(errno));
    }
    // The checks look at the file that was opened, not at whatever the name points to later.
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        return Refused("cannot read the password file " + path + ": " + std::strerror(error));
    }
    if (std::string problem = PolicyProblem(path, status); !problem.empty()) {
        close(fd);
        return Refused(std::move(problem));
    }
    std::string content;
    char block[512];
    content.reserve(kReadMost + sizeof block);  // no copy of the password is left behind a growth
    while (content.size() < kReadMost) {
        const ssize_t count = read(fd, block, sizeof block);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            const int error = errno;
            close(fd);
            explicit_bzero(block, sizeof block);
            PasswordFile_Wipe(content);
            return Refused("cannot read the password file " + path + ": " + std::strerror(error));
        }
        if (count == 0) {
            break;
        }
        content.append(block, static_cast<std::size_t>(count));
        if (content.find_first_of("\r\n") != std::string::npos) {
            break;
        }
    }
    close(fd);
    explicit_bzero(block, sizeof block);

    const std::size_t end = content.find_first_of("\r\n");
    const std::size_t length = end == std::string::npos ? content.size() : end;
    if (content.find('\0') < length) {
        PasswordFile_Wipe(content);
        return Refused("the password file " + path +
                       " holds a NUL byte in its first line; the password would be cut");
    }
    PasswordResult result;
    result.ok = true;
    result.password.assign(content, 0, length);
    PasswordFile_Wipe(content);
    return result;
}

void PasswordFile_Wipe(std::string& password) {
    if (!password.empty()) {
        explicit_bzero(password.data(), password.size());
    }
    password.clear();
}
