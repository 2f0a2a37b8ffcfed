/*
 * Thin wrappers over the system's process, host name and clock calls, with a fallback text where a
 * name or time cannot be had.
 */
#include "platform/process_info.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

std::int32_t Process_Id() {
    return static_cast<std::int32_t>(getpid());
}

void Process_HostName(char* name, std::size_t room) {
    char host[256] = {};
    // One byte is held back so that a cut name still ends in NUL.
    if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') {
        std::snprintf(name, room, "%s", "localhost");
        return;
    }
    std::snprintf(name, room, "%s", host);
}

bool Process_IsAlive(std::int32_t pid) {
    // kill() takes 0 and negative ids as process groups, not as one process.
    if (pid <= 0) {
        return false;
    }
    // EPERM: it exists, under another account.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::int64_t Process_UtcNow() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

void Process_FormatUtc(std::int64_t seconds, char* text, std::size_t room) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // Second 0 gives "1970-01-01 00:00:00 UTC", 23 characters, so it needs room for 24; with less,
    // the plain number is written, cut to fit.
    if (gmtime_r(&when, &parts) == nullptr ||
        std::strftime(text, room, "%Y-%m-%d %H:%M:%S UTC", &parts) == 0) {
        std::snprintf(text, room, "%lld", static_cast<long long>(seconds));
    }
}
