/*
 * Forks a child that opens the file, reports 'y' or 'n' over one pipe and then blocks on a second
 * until the parent closes it. The constructor waits for that byte, so holding() is settled when it
 * returns; the destructor closes the second pipe before it waits for the child, which would
 * otherwise not exit.
 */
#include "testing/file_holder_process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

FileHolderProcess::FileHolderProcess(const std::string& path, int openFlags, int account) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0) {
        return;
    }
    if (pipe(release) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    child_ = fork();
    if (child_ == 0) {
        close(ready[0]);
        // The child's own copy of the write end has to go, or its read below would never see end
        // of file.
        close(release[1]);
        if (account >= 0) {
            const auto user = static_cast<uid_t>(account);
            const auto group = static_cast<gid_t>(account);
            // The user ID changes last, since the group calls need the privileges it gives up.
            if (setgroups(0, nullptr) != 0 || setresgid(group, group, group) != 0 ||
                setresuid(user, user, user) != 0) {
                _exit(1);  // the parent reads no 'y': not holding
            }
        }
        const int fd = open(path.c_str(), openFlags | O_CLOEXEC);
        const char status = fd >= 0 ? 'y' : 'n';
        if (write(ready[1], &status, 1) != 1) {
            _exit(1);
        }
        char ignored;
        // Returns when the parent closes its end (or dies).
        while (read(release[0], &ignored, 1) > 0) {
        }
        _exit(0);
    }
    // Without this, a child that exits before writing would leave the read below waiting forever.
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    if (child_ < 0) {
        close(ready[0]);
        return;
    }
    char status = 'n';
    holding_ = read(ready[0], &status, 1) == 1 && status == 'y';
    close(ready[0]);
}

FileHolderProcess::~FileHolderProcess() {
    if (release_ >= 0) {
        close(release_);
    }
    if (child_ > 0) {
        int status = 0;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
    }
}
