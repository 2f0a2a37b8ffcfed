/*
 * Sends one-assignment datagrams such as READY=1 over an unconnected AF_UNIX socket. The
 * constructor checks the address and opens the socket, and the descriptor it leaves in fd_ decides
 * from then on whether Send does anything. The public calls all end in Send, which builds the
 * socket address afresh from the stored text for each datagram.
 */
#include "platform/service_notify.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The socket address of `text`: an absolute path, or an abstract name after '@'. False for any
// other address (another transport, or a name too long for the address).
bool AddressOf(const std::string& text, sockaddr_un& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Two characters are the least, so "", "/" and "@" are refused. With the 108-byte sun_path of
    // Linux a path may have 107 characters, leaving one for the NUL, while an abstract name may
    // fill all 108.
    if (text.size() < 2 || (text[0] != '/' && text[0] != '@') ||
        text.size() > sizeof address.sun_path - (text[0] == '/' ? 1 : 0)) {
        return false;
    }
    std::memcpy(address.sun_path, text.data(), text.size());
    if (text[0] == '@') {
        address.sun_path[0] = '\0';
        // An abstract name has no terminator, so the length marks its end: "@ab" becomes NUL, 'a',
        // 'b' and counts 3 bytes past the offset. Counting more would make trailing zeros part of
        // the name.
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size());
    } else {
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
    }
    return true;
}

// A whole number of decimal digits, without sign or blanks; false for anything else.
bool DecimalOf(const char* text, unsigned long long& value) {
    // strtoull by itself skips blanks and takes a sign, turning "-5" into a huge value, so the
    // first character is checked here.
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    // Overflow shows only in errno, which strtoull leaves alone on success; a stale error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

}  // namespace

ServiceNotifier ServiceNotifier::FromEnvironment() {
    const char* socket = std::getenv("NOTIFY_SOCKET");
    std::chrono::microseconds interval{0};
    unsigned long long usec = 0;
    unsigned long long pid = 0;
    const char* pidText = std::getenv("WATCHDOG_PID");
    const bool ours = pidText == nullptr ||
                      (DecimalOf(pidText, pid) && pid == static_cast<unsigned long long>(getpid()));
    if (ours && DecimalOf(std::getenv("WATCHDOG_USEC"), usec) && usec > 0) {
        // Keep-alives at half the timeout leave room for a slow turn of the loop.
        interval = std::chrono::microseconds(static_cast<std::int64_t>(usec / 2));
    }
    return ServiceNotifier(socket ? socket : "", interval);
}

ServiceNotifier::ServiceNotifier(std::string socketAddress,
                                 std::chrono::microseconds watchdogInterval)
    : address_(std::move(socketAddress)) {
    sockaddr_un address;
    socklen_t length = 0;
    if (!AddressOf(address_, address, length)) {
        return;
    }
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // Without a socket the interval stays zero, so a caller sees no watchdog to serve.
    if (fd_ >= 0) {
        watchdogInterval_ = watchdogInterval;
    }
}

ServiceNotifier::~ServiceNotifier() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

// The source is left with -1, so its destructor closes nothing and its Send refuses.
ServiceNotifier::ServiceNotifier(ServiceNotifier&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      address_(std::move(other.address_)),
      watchdogInterval_(other.watchdogInterval_),
      lastStatus_(std::move(other.lastStatus_)) {}

ServiceNotifier& ServiceNotifier::operator=(ServiceNotifier&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        address_ = std::move(other.address_);
        watchdogInterval_ = other.watchdogInterval_;
        lastStatus_ = std::move(other.lastStatus_);
    }
    return *this;
}

bool ServiceNotifier::Ready() {
    return Send("READY=1");
}

bool ServiceNotifier::WatchdogAlive() {
    return watchdogInterval_.count() > 0 && Send("WATCHDOG=1");
}

bool ServiceNotifier::Stopping() {
    return Send("STOPPING=1");
}

bool ServiceNotifier::Status(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\n' || c == '\r' || c == '\0') {
            c = ' ';
        }
    }
    // The comparison is between cleaned lines, as lastStatus_ holds what was sent, not what was
    // passed in.
    if (!Enabled() || line == lastStatus_) {
        return false;
    }
    if (!Send("STATUS=" + line)) {
        return false;
    }
    // Stored only after a successful send, so a dropped status can be tried again with the same
    // text.
    lastStatus_ = std::move(line);
    return true;
}

bool ServiceNotifier::Send(std::string_view state) {
    if (fd_ < 0) {
        return false;
    }
    sockaddr_un address;
    socklen_t length = 0;
    if (!AddressOf(address_, address, length)) {
        return false;
    }
    const ssize_t sent = sendto(fd_, state.data(), state.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&address), length);
    return sent == static_cast<ssize_t>(state.size());
}
