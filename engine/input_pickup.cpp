/*
 * Decides at each look whether the transfer file is taken, left or waited for. The check sorts the
 * file into missing, busy, free or unverified, and only an unverified file goes on to the timing
 * part. There the stamp of the last look and the time since it last changed are kept between
 * calls, so the caller has to keep one InputPickup and call look() repeatedly. The functions below
 * it turn an unverified result into the operator's text.
 */
#include "engine/input_pickup.h"

#include <cstdint>
#include <utility>

#include "text/message_text.h"

InputPickup::InputPickup(std::chrono::milliseconds interval, Clock clock, Check check)
    : interval_(interval), clock_(std::move(clock)), check_(std::move(check)) {
    // An empty std::function throws when called, so the real clock and check are put in here and
    // look() can call both without testing them.
    if (!clock_) {
        clock_ = [] { return std::chrono::steady_clock::now(); };
    }
    if (!check_) {
        check_ = [](const char* path) { return Input_Availability(path); };
    }
}

PickupDecision InputPickup::look(const char* path) {
    // The state belongs to one path. Another path must neither inherit the quiet time nor be taken
    // for a file already told.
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
            // toldAbout_ is kept, so the same file is not told again when it can no longer be
            // verified after this.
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
    // Any difference in the stamp restarts the wait, while the test below asks only whether it is
    // another file. A file that grows therefore waits the whole interval again but is not told
    // again.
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
    // After a restart `quiet` is 0 and the whole interval is left. An interval of 0 takes the file
    // at its first look, with firstWait still set.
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

std::string LeaseText(const TextProvider& texts, LeaseOutcome lease) {
    switch (lease) {
        case LeaseOutcome::NoRight:
            return Text_Get(texts, msg::LeaseNoRight);
        case LeaseOutcome::NotSupported:
            return Text_Get(texts, msg::LeaseUnsupported);
        // Every other outcome of the lease, LeaseOutcome::Failed among them, gets the general
        // text.
        default:
            return Text_Get(texts, msg::LeaseRefused);
    }
}

std::string ScanText(const TextProvider& texts, const FileHolderCheck& check) {
    // Comes first: the counts of single processes are not used when /proc itself could not be
    // read.
    if (check.procUnreadable) {
        return Text_Get(texts, msg::ProcUnreadable);
    }
    return Text_FormatString(Text_Get(texts, msg::ProcessesUnreadable),
                             static_cast<std::uint32_t>(check.unreadableProcesses),
                             static_cast<std::uint32_t>(check.firstUnreadable));
}

}  // namespace

std::string Pickup_UnverifiedReason(const TextProvider& texts, const std::string& path,
                                    const InputAvailability& found) {
    return Text_FormatString(Text_Get(texts, msg::PickupCannotTell), path,
                             LeaseText(texts, found.check.lease), ScanText(texts, found.check));
}

std::string Pickup_WaitNote(const TextProvider& texts, const std::string& path,
                            const InputAvailability& found, std::chrono::milliseconds interval) {
    return Pickup_UnverifiedReason(texts, path, found) + " " +
           Text_FormatString(Text_Get(texts, msg::PickupTakenWhenQuiet),
                             Pickup_IntervalText(texts, interval));
}

std::string Pickup_IntervalText(const TextProvider& texts, std::chrono::milliseconds interval) {
    // 30000 ms becomes 30 in the seconds text. 1500 ms leaves a rest of 500 and is shown in
    // milliseconds, since dividing would cut it to 1.
    if (interval.count() % 1000 == 0) {
        return Text_FormatString(Text_Get(texts, msg::IntervalSeconds),
                                 static_cast<std::uint32_t>(interval.count() / 1000));
    }
    return Text_FormatString(Text_Get(texts, msg::IntervalMillis),
                             static_cast<std::uint32_t>(interval.count()));
}
