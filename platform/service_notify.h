// Telling the service manager how the service is doing: readiness, a status line, the watchdog's
// keep-alive and the start of a stop, as datagrams to the socket that $NOTIFY_SOCKET names.
// Outside a service manager (no $NOTIFY_SOCKET) every call does nothing.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

class ServiceNotifier {
  public:
    // The settings of the service manager, read from the environment once, here:
    // $NOTIFY_SOCKET (an absolute path, or "@name" for an abstract socket), $WATCHDOG_USEC and
    // $WATCHDOG_PID (the watchdog is this process's only when the pid is its own or missing).
    static ServiceNotifier FromEnvironment();

    // Notifies `socketAddress` (as $NOTIFY_SOCKET spells it; empty for none) and keeps the
    // watchdog every `watchdogInterval` (zero for no watchdog).
    ServiceNotifier(std::string socketAddress, std::chrono::microseconds watchdogInterval);
    ~ServiceNotifier();
    ServiceNotifier(ServiceNotifier&& other) noexcept;
    ServiceNotifier& operator=(ServiceNotifier&& other) noexcept;
    ServiceNotifier(const ServiceNotifier&) = delete;
    ServiceNotifier& operator=(const ServiceNotifier&) = delete;

    // True when there is a service manager to tell.
    bool Enabled() const { return fd_ >= 0; }
    // How often WatchdogAlive must be sent (half the manager's timeout is a safe rhythm); zero
    // when the manager keeps no watchdog on this process.
    std::chrono::microseconds WatchdogInterval() const { return watchdogInterval_; }

    // READY=1: the start-up checks have passed.
    bool Ready();
    // STATUS=<text>, one line: a line break in `text` becomes a blank, so that no text (a file
    // name, say) can add an assignment of its own. A text equal to the last one sent is not
    // sent again.
    bool Status(std::string_view text);
    // WATCHDOG=1.
    bool WatchdogAlive();
    // STOPPING=1.
    bool Stopping();

    // Each returns true when the datagram was handed to the socket. A full socket drops the
    // datagram rather than make the service wait.

  private:
    bool Send(std::string_view state);

    int fd_ = -1;
    std::string address_;
    std::chrono::microseconds watchdogInterval_{0};
    std::string lastStatus_;
};
