#include "apps/cli/password_source.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "apps/cli/stop_signal.h"

namespace {

// The password is the first line; a CR LF line end and a lone CR count as well.
std::string FirstLine(const std::string& text) {
    const auto end = text.find_first_of("\r\n");
    return end == std::string::npos ? text : text.substr(0, end);
}

PasswordResult Refused(std::string problem) {
    PasswordResult result;
    result.problem = std::move(problem);
    return result;
}

}  // namespace

PasswordResult PasswordSource_ReadFile(const std::string& path) {
    // No symbolic link is followed, and a FIFO does not hold the open until a writer appears.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP) {
            return Refused("the password file " + path +
                           " is a symbolic link; name the file itself");
        }
        return Refused("cannot read the password file " + path + ": " + std::strerror(errno));
    }
    // The checks look at the file that was opened, not at whatever the name points to later.
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return Refused("the password file " + path + " is not a regular file");
    }
    // Someone else's file could have been readable, or be changed, by its owner.
    if (status.st_uid != geteuid() && status.st_uid != 0) {
        close(fd);
        return Refused("the password file " + path +
                       " belongs to another user; it must belong to you or to root");
    }
    if ((status.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) != 0) {
        close(fd);
        return Refused("the password file " + path +
                       " can be read or written by its group or others; allow only its owner "
                       "(chmod 600)");
    }
    std::string content;
    char block[512];
    while (content.size() < 4096) {
        const ssize_t count = read(fd, block, sizeof block);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            const int error = errno;
            close(fd);
            explicit_bzero(block, sizeof block);
            PasswordSource_Wipe(content);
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
    PasswordResult result;
    result.ok = true;
    result.password = FirstLine(content);
    PasswordSource_Wipe(content);
    return result;
}

PasswordResult PasswordSource_Prompt(const std::string& promptUtf8) {
    const int fd = STDIN_FILENO;
    termios saved{};
    if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
        return Refused("no terminal to ask for the password; give --password-file");
    }
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    silent.c_lflag |= ECHONL;
    // Echo goes off before the prompt appears, so nothing typed after it is ever shown.
    tcsetattr(fd, TCSAFLUSH, &silent);
    std::fputs(promptUtf8.c_str(), stderr);
    std::fflush(stderr);

    std::string line;
    bool done = false;
    bool interrupted = false;
    while (!done) {
        if (StopSignal_Requested()) {
            interrupted = true;
            break;
        }
        // poll returns on a signal even where read would be restarted, so a stop is noticed.
        pollfd waitFor{fd, POLLIN, 0};
        const int ready = poll(&waitFor, 1, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        char c = 0;
        const ssize_t count = read(fd, &c, 1);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0 || c == '\n' || c == '\r') {
            done = count > 0;
            break;
        }
        line.push_back(c);
    }
    tcsetattr(fd, TCSAFLUSH, &saved);
    if (!done) {
        PasswordSource_Wipe(line);
        std::fputc('\n', stderr);
        return Refused(interrupted ? "the login was cancelled" : "no password was given");
    }
    PasswordResult result;
    result.ok = true;
    result.password = std::move(line);
    return result;
}

void PasswordSource_Wipe(std::string& password) {
    if (!password.empty()) {
        explicit_bzero(password.data(), password.size());
    }
    password.clear();
}
