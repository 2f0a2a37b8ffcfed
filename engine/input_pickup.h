// The pickup of automatic mode (zal-cli watch, and the poll of the operator program): whether the
// transfer file is taken at this look.
//
// A file that nobody else has open is taken at once, and one that somebody has open is left. A
// file of which this process cannot tell (no write lease, and the open files of some processes
// out of its sight: typically a file that another account writes, while ZAL lacks CAP_LEASE) is
// taken only once its size and modification time have stayed the same for one whole interval;
// every change starts the wait again. The first time such a file is seen, the caller says once
// which check could not be made.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/shared_file.h"
#include "text/text_provider.h"
#include "transfer/input_reader.h"

enum class PickupState {
    Absent,   // no transfer file
    Busy,     // another program has it open: left until the next look
    Waiting,  // it cannot be told whether another program has it open, and it has not yet stayed
              // unchanged for an interval
    Take,     // take it now
};

struct PickupDecision {
    PickupState state = PickupState::Absent;
    InputAvailability found;  // what this look found
    bool firstWait = false;   // the first look that cannot tell on this file: say why, once
    std::chrono::milliseconds waitLeft{0};  // Waiting: how much longer it must stay unchanged
    FileStamp quietStamp;  // Take of a file that could not be told: how it looked all the
                           // interval (for TransferRun::quietStamp); none for a free file
};

class InputPickup {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using Check = std::function<InputAvailability(const char* path)>;

    // `interval`: how long a file that cannot be told must stay unchanged. The clock and the
    // check are the real ones unless a test gives its own.
    explicit InputPickup(std::chrono::milliseconds interval, Clock clock = {}, Check check = {});

    void setInterval(std::chrono::milliseconds interval) { interval_ = interval; }
    std::chrono::milliseconds interval() const { return interval_; }

    // One look at the transfer file at `path`.
    PickupDecision look(const char* path);

  private:
    std::chrono::milliseconds interval_;
    Clock clock_;
    Check check_;
    std::string path_;      // the file of the state below
    bool waiting_ = false;  // quietStamp_ and quietSince_ hold
    FileStamp quietStamp_;  // how it looks since quietSince_
    std::chrono::steady_clock::time_point quietSince_;
    FileStamp toldAbout_;  // the file whose wait was last told, until it is gone
};

// Which check could not be made on a file that cannot be told, as one text of the language
// library (Windows-1252), e.g. "Cannot tell whether another program still has /srv/NewData.ZAL
// open: no write lease (the file belongs to another account, and this program lacks CAP_LEASE),
// and the open files of 3 process(es) cannot be read (process 1 among them)."
std::string Pickup_UnverifiedReason(const TextProvider& texts, const std::string& path,
                                    const InputAvailability& found);

// The note of the first look that cannot tell: the reason above, then that the file is taken
// once it has stayed unchanged for `interval`.
std::string Pickup_WaitNote(const TextProvider& texts, const std::string& path,
                            const InputAvailability& found, std::chrono::milliseconds interval);

// "30 s", or "1500 ms" for an interval that is no whole number of seconds.
std::string Pickup_IntervalText(const TextProvider& texts, std::chrono::milliseconds interval);
