/*
 * Feeds made-up times to one object per test and checks when look returns true: at the first look
 * from the end of the wait on, then not again until a delivery has restarted the wait.
 */
#include "engine/late_delivery.h"

#include <gtest/gtest.h>

namespace {
constexpr std::int64_t kStart = 1798700000;
constexpr std::int64_t kHour = 3600;
}  // namespace

TEST(LateDeliveryTest, SaysItOnceAndAgainOnlyAfterTheNextDelivery) {
    LateDelivery late(26, kStart);
    EXPECT_FALSE(late.look(kStart + 26 * kHour - 1));
    EXPECT_FALSE(late.late());
    // The limit itself counts as late: 26 hours exactly, where one second less was not.
    EXPECT_TRUE(late.look(kStart + 26 * kHour));
    EXPECT_TRUE(late.late());
    // Every later look while nothing arrives: still late, not said again.
    EXPECT_FALSE(late.look(kStart + 27 * kHour));
    EXPECT_FALSE(late.look(kStart + 100 * kHour));
    EXPECT_TRUE(late.late());

    late.delivered(kStart + 101 * kHour);
    EXPECT_FALSE(late.late());
    // The wait now runs from hour 101, so it ends at 101 + 26 = 127, and hour 126 is still in
    // time.
    EXPECT_FALSE(late.look(kStart + 126 * kHour));
    EXPECT_TRUE(late.look(kStart + 127 * kHour));
}

TEST(LateDeliveryTest, OffMeansNeverLate) {
    LateDelivery late(0, kStart);
    EXPECT_FALSE(late.look(kStart + 10000 * kHour));
    EXPECT_FALSE(late.late());
    // Turned on at a look, and off again: the late state goes with it.
    late.setExpectHours(1);
    EXPECT_TRUE(late.look(kStart + 10000 * kHour));
    late.setExpectHours(0);
    EXPECT_FALSE(late.look(kStart + 10001 * kHour));
    EXPECT_FALSE(late.late());
}

TEST(LateDeliveryTest, AFileWithAnOlderTimeDoesNotMoveTheWaitBack) {
    LateDelivery late(2, kStart);
    late.delivered(kStart - 50 * kHour);
    EXPECT_EQ(late.sinceSeconds(), kStart);
    EXPECT_FALSE(late.look(kStart + kHour));
    EXPECT_TRUE(late.look(kStart + 2 * kHour));
}
