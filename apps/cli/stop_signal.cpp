#include "apps/cli/stop_signal.h"

#include <poll.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

extern "C" void OnStopSignal(int) {
    stopRequested = 1;
}

}  // namespace

void StopSignal_Install() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopSignal_Requested() {
    return stopRequested != 0;
}

void StopSignal_Reset() {
    stopRequested = 0;
}

bool StopSignal_Wait(std::chrono::milliseconds timeout) {
    return StopSignal_WaitFor(-1, timeout) == WaitEnd::Stop;
}

WaitEnd StopSignal_WaitFor(int fd, std::chrono::milliseconds timeout) {
    // Block both signals while the flag is tested, and let ppoll unblock them atomically for the
    // wait: a signal between the test and the wait then ends the wait at once.
    sigset_t stopSignals;
    sigset_t previous;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, &previous);

    sigset_t waitMask = previous;
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGTERM);

    // A negative descriptor is ignored by ppoll: then only the timeout and the signals end it.
    pollfd readable{fd, POLLIN, 0};
    WaitEnd end = WaitEnd::Timeout;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!StopSignal_Requested()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            break;
        }
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec wait{};
        wait.tv_sec = static_cast<time_t>(nanos / 1'000'000'000);
        wait.tv_nsec = static_cast<long>(nanos % 1'000'000'000);
        readable.revents = 0;
        if (ppoll(&readable, 1, &wait, &waitMask) > 0 && readable.revents != 0) {
            end = WaitEnd::Readable;
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return StopSignal_Requested() ? WaitEnd::Stop : end;
}
