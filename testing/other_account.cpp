/*
 * Runs a piece of work in a forked child under another account and brings its text back through a
 * pipe. A leading '+' marks that the switch succeeded, so an empty result differs from a failure:
 * "" travels as "+" and comes back as "". The account change stays in the child and leaves the
 * test process as it was.
 */
#include "testing/other_account.h"

#include <grp.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Keeps the account but gives up the lease capability. Clearing the permitted set as well keeps
// the process from raising it again.
bool DropLeaseCapability() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    // Capabilities are spread over 32-bit words: CAP_LEASE is 28, so this is bit 28 of word 0.
    const unsigned bit = 1u << (CAP_LEASE % 32);
    __user_cap_data_struct& word = data[CAP_LEASE / 32];
    word.effective &= ~bit;
    word.permitted &= ~bit;
    word.inheritable &= ~bit;
    return syscall(SYS_capset, &header, data) == 0;
}

// Groups go first, because after the user ID changes the process may no longer set them.
bool BecomeAccount(uid_t account) {
    const auto group = static_cast<gid_t>(account);
    return setgroups(0, nullptr) == 0 && setresgid(group, group, group) == 0 &&
           setresuid(account, account, account) == 0;
}

}  // namespace

std::string OtherAccount_Unavailable() {
    if (geteuid() != 0) {
        return "a writer under a second account needs root to create (the tests run as root in "
               "CI); this run is not root";
    }
    return {};
}

bool OtherAccount_Give(const std::string& path, uid_t account) {
    return chown(path.c_str(), account, static_cast<gid_t>(account)) == 0;
}

std::optional<std::string> OtherAccount_Run(uid_t account,
                                            const std::function<std::string()>& work) {
    int result[2];
    if (pipe(result) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(result[0]);
        const bool switched = account == 0 ? DropLeaseCapability() : BecomeAccount(account);
        const std::string answer = switched ? "+" + work() : "-";
        ssize_t ignored = write(result[1], answer.data(), answer.size());
        (void)ignored;
        _exit(0);
    }
    // While the parent held this end open, the read loop would never see end of file.
    close(result[1]);
    if (child < 0) {
        close(result[0]);
        return std::nullopt;
    }
    std::string answer;
    char block[512];
    while (true) {
        const ssize_t got = read(result[0], block, sizeof block);
        if (got > 0) {
            answer.append(block, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    // Waiting only after the pipe is drained matters: a child with a long answer blocks in write
    // until someone reads.
    close(result[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || answer.empty() || answer[0] != '+') {
        return std::nullopt;
    }
    return answer.substr(1);
}
