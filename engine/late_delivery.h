// A late delivery: no transfer file has arrived for ExpectEvery hours. The watch says so once,
// and again only after the next delivery has come and then been missed in its turn.
#pragma once

#include <cstdint>

class LateDelivery {
  public:
    // `expectHours`: ExpectEvery, 0 for no expectation. `sinceSeconds`: when the wait starts
    // without a delivery yet (the watch's start, or the last delivery it knows of), UTC s.
    LateDelivery(std::uint32_t expectHours, std::int64_t sinceSeconds);

    // A new ExpectEvery, read again at a look; a change starts no new wait.
    void setExpectHours(std::uint32_t expectHours) { expectHours_ = expectHours; }
    // A transfer file arrived at `seconds`: the wait starts again, and a late state ends.
    void delivered(std::int64_t seconds);
    // A look at `nowSeconds`: true exactly once per missed delivery, when it becomes late (the
    // caller then says so in its message, the status and the journal).
    bool look(std::int64_t nowSeconds);

    // Late since the last look said so, until the next delivery (zal_delivery_late).
    bool late() const { return late_; }
    // When the last delivery came, or the wait started.
    std::int64_t sinceSeconds() const { return sinceSeconds_; }
    std::uint32_t expectHours() const { return expectHours_; }

  private:
    std::uint32_t expectHours_;
    std::int64_t sinceSeconds_;
    bool late_ = false;
};
