/*
 * Turns the inotify events of one folder into a yes or no about one file name in it. follow()
 * splits a path and keeps at most one kernel watch, waitFor() sleeps until the descriptor is
 * readable, and consume() empties the queue and compares names. A watch number of -1 goes together
 * with an empty folder_, which makes the next follow() add a watch.
 */
#include "platform/directory_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

constexpr std::uint32_t kWakeEvents = IN_CLOSE_WRITE | IN_MOVED_TO;

// Room for many events at once; the kernel never splits one.
constexpr std::size_t kEventRoom = 16 * (sizeof(inotify_event) + NAME_MAX + 1);

std::string Failure(const char* call) {
    return std::string(call) + ": " + std::strerror(errno);
}

}  // namespace

DirectoryWatch::DirectoryWatch() {
    // IN_NONBLOCK lets the loop in consume() end with EAGAIN once the queue is empty, instead of
    // hanging in read().
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        failure_ = Failure("inotify_init1");
    }
}

DirectoryWatch::~DirectoryWatch() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool DirectoryWatch::follow(const std::string& filePath) {
    const std::size_t slash = filePath.rfind('/');
    // "/in/a.ZAL" gives "/in" and "a.ZAL", and "a.ZAL" alone gives the folder ".". For "/a.ZAL"
    // the slash is at 0 and a plain cut would leave an empty folder, hence the case for "/".
    name_ = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    std::string folder = slash == std::string::npos ? std::string(".")
                         : slash == 0               ? std::string("/")
                                                    : filePath.substr(0, slash);
    wantedFolder_ = folder;
    if (fd_ < 0) {
        return false;
    }
    // In the same folder only name_ changes. The folders are compared as text, so another spelling
    // of the same folder sets up a new watch.
    if (watchDescriptor_ >= 0 && folder == folder_) {
        return true;
    }
    if (watchDescriptor_ >= 0) {
        inotify_rm_watch(fd_, watchDescriptor_);
        watchDescriptor_ = -1;
    }
    folder_.clear();
    const int added = inotify_add_watch(fd_, folder.c_str(), kWakeEvents | IN_ONLYDIR);
    if (added < 0) {
        failure_ = Failure("inotify_add_watch");
        return false;
    }
    watchDescriptor_ = added;
    folder_ = folder;
    failure_.clear();
    return true;
}

bool DirectoryWatch::consume() {
    if (fd_ < 0) {
        return false;
    }
    bool wanted = false;
    alignas(inotify_event) char buffer[kEventRoom];
    while (true) {
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) {
            break;  // EAGAIN: nothing more pending
        }
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Moves on before the checks, so that each continue reaches the next event. len counts
            // the padding after the name too.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // An overflow event carries the watch number -1, so it has to be tested before the
            // numbers are compared.
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                wanted = true;
                continue;
            }
            if (event->wd != watchDescriptor_) {
                continue;  // of a folder watched before
            }
            if ((event->mask & IN_IGNORED) != 0) {
                // The folder was removed or unmounted: watched again at the next watch().
                watchDescriptor_ = -1;
                folder_.clear();
                continue;
            }
            if ((event->mask & kWakeEvents) != 0 && event->len > 0 && name_ == event->name) {
                wanted = true;
            }
        }
    }
    return wanted;
}

bool DirectoryWatch::waitFor(std::chrono::milliseconds timeout) const {
    if (fd_ < 0) {
        std::this_thread::sleep_for(timeout);
        return false;
    }
    pollfd pending{fd_, POLLIN, 0};
    // A negative timeout would make poll() wait without end, so it becomes 0.
    const int millis = timeout.count() > 0 ? static_cast<int>(timeout.count()) : 0;
    int result = 0;
    do {
        result = poll(&pending, 1, millis);
    } while (result < 0 && errno == EINTR);
    return result > 0 && (pending.revents & POLLIN) != 0;
}
