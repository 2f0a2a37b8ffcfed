#include "engine/input_pickup.h"

#include <utility>

InputPickup::InputPickup(std::chrono::milliseconds interval, Clock clock, Check check)
    : interval_(interval), clock_(std::move(clock)), check_(std::move(check)) {
    if (!clock_) {
        clock_ = [] { return std::chrono::steady_clock::now(); };
    }
    if (!check_) {
        check_ = [](const char* path) { return Input_Availability(path); };
    }
}

PickupDecision InputPickup::look(const char* path) {
    if (path_ != path) {
        path_ = path;
        waiting_ = false;
        toldAbout_ = FileStamp{};
    }
    PickupDecision decision;
    decision.found = check_(path);
    const FileStamp& stamp = decision.found.check.stamp;
    switch (decision.found.state) {
        case InputState::Missing:
            waiting_ = false;
            toldAbout_ = FileStamp{};
            decision.state = PickupState::Absent;
            return decision;
        case InputState::Busy:
            // Seen in use: whatever quiet came before does not count.
            waiting_ = false;
            decision.state = PickupState::Busy;
            return decision;
        case InputState::Free:
            waiting_ = false;
            decision.state = PickupState::Take;
            return decision;
        case InputState::Unverified:
            break;
    }
    const auto now = clock_();
    if (!waiting_ || !(stamp == quietStamp_)) {
        waiting_ = true;
        quietStamp_ = stamp;
        quietSince_ = now;
    }
    if (!toldAbout_.sameFile(stamp)) {
        decision.firstWait = true;
        toldAbout_ = stamp;
    }
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - quietSince_);
    if (quiet >= interval_) {
        decision.state = PickupState::Take;
        decision.quietStamp = quietStamp_;
    } else {
        decision.state = PickupState::Waiting;
        decision.waitLeft = interval_ - quiet;
    }
    return decision;
}

namespace {

std::string LeaseText(LeaseOutcome lease) {
    switch (lease) {
        case LeaseOutcome::NoRight:
            return "no write lease (the file belongs to another account, and this program lacks "
                   "CAP_LEASE)";
        case LeaseOutcome::NotSupported:
            return "no write lease (the file system grants none)";
        default:
            return "no write lease";
    }
}

std::string ScanText(const FileHolderCheck& check) {
    if (check.procUnreadable) {
        return "/proc cannot be read";
    }
    const unsigned count = check.unreadableProcesses;
    return "the open files of " + std::to_string(count) +
           (count == 1 ? " process cannot" : " processes cannot") + " be read (process " +
           std::to_string(check.firstUnreadable) + (count == 1 ? ")" : " among them)");
}

}  // namespace

std::string Pickup_UnverifiedReason(const std::string& path, const InputAvailability& found) {
    return "cannot tell whether another program still has " + path +
           " open: " + LeaseText(found.check.lease) + ", and " + ScanText(found.check);
}

std::string Pickup_IntervalText(std::chrono::milliseconds interval) {
    if (interval.count() % 1000 == 0) {
        return std::to_string(interval.count() / 1000) + " s";
    }
    return std::to_string(interval.count()) + " ms";
}
