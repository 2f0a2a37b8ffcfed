#include "engine/late_delivery.h"

namespace {
constexpr std::int64_t kSecondsPerHour = 3600;
}  // namespace

LateDelivery::LateDelivery(std::uint32_t expectHours, std::int64_t sinceSeconds)
    : expectHours_(expectHours), sinceSeconds_(sinceSeconds) {}

void LateDelivery::delivered(std::int64_t seconds) {
    // A file with an older time (a copy that kept its time) does not move the wait back.
    if (seconds > sinceSeconds_) {
        sinceSeconds_ = seconds;
    }
    late_ = false;
}

bool LateDelivery::look(std::int64_t nowSeconds) {
    if (expectHours_ == 0) {
        // Off: a late state said before ends with it.
        late_ = false;
        return false;
    }
    if (late_ ||
        nowSeconds - sinceSeconds_ < static_cast<std::int64_t>(expectHours_) * kSecondsPerHour) {
        return false;
    }
    late_ = true;
    return true;
}
