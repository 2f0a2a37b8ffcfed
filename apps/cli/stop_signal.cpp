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
        ppoll(nullptr, 0, &wait, &waitMask);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return StopSignal_Requested();
}
