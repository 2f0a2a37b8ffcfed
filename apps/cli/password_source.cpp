/*
 * Gets a password from a file or from the terminal, both as a PasswordResult that carries a
 * problem text on refusal. File reading and wiping go to the PasswordFile functions. The prompt
 * saves the terminal settings, collects bytes up to a line end, and puts the settings back however
 * its loop ends.
 */
#include "apps/cli/password_source.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "apps/cli/stop_signal.h"

namespace {

PasswordResult Refused(std::string problem) {
    PasswordResult result;
    result.problem = std::move(problem);
    return result;
}

}  // namespace

PasswordResult PasswordSource_ReadFile(const std::string& path) {
    return PasswordFile_Read(path);
}

PasswordResult PasswordSource_Prompt(const std::string& promptUtf8) {
    const int fd = STDIN_FILENO;
    termios saved{};
    if (!isatty(fd) || tcgetattr(fd, &saved) != 0) {
        return Refused("no terminal to ask for the password; give --password-file");
    }
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Enter still moves the cursor to a new line although the typed characters stay hidden.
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
                // Back to the top, where the stop request is looked at before waiting again.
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
            // A bare Enter counts as done and gives an empty password with ok set; end of input or
            // a read error does not, and what was typed is dropped.
            done = count > 0;
            break;
        }
        line.push_back(c);
    }
    tcsetattr(fd, TCSAFLUSH, &saved);
    if (!done) {
        PasswordSource_Wipe(line);
        // No Enter was echoed on this path, so the prompt's line is ended here.
        std::fputc('\n', stderr);
        return Refused(interrupted ? "the login was cancelled" : "no password was given");
    }
    PasswordResult result;
    result.ok = true;
    result.password = std::move(line);
    return result;
}

void PasswordSource_Wipe(std::string& password) {
    PasswordFile_Wipe(password);
}
