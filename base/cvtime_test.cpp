/*
 * Checks the two conversions of the date library from three sides: fixed values worked out by
 * hand, the C library's timegm as a second opinion, and a round trip through both functions.
 * Out-of-range parts get tests of their own, since tmMakeTime carries them over instead of
 * refusing them, and so do the two ends where it clamps. The random tests use fixed seeds, so a
 * failing run can be repeated.
 */
#include "base/cvtime.h"

#include <cstdint>
#include <ctime>
#include <limits>
#include <random>

#include <gtest/gtest.h>

namespace {

// Minutes since 1900-01-01 by the C library's own UTC normalisation, as an independent reference.
std::int64_t ReferenceMinutes(int day, int month, int year, int hour, int minute) {
    // timegm carries out-of-range parts and ignores the local time zone. Subtracting its value for
    // 1900-01-01 moves the origin from 1970, so an earlier moment comes out negative here, where
    // tmMakeTime gives 0. Seconds stay 0, which makes the division by 60 exact.
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    std::tm epoch{};
    epoch.tm_year = 0;
    epoch.tm_mday = 1;
    return (static_cast<std::int64_t>(timegm(&parts)) - timegm(&epoch)) / 60;
}

struct MakeCase {
    int day, month, year, hour, minute, second;
    TimeValue expected;
};

TEST(TmMakeTime, KnownMoments) {
    // 25567 days are 70 years of 365 plus 17 leap days (1904 to 1968); 36524 are 100 years plus
    // 24. The 2038 row is the last full minute that signed 32-bit seconds since 1970 can hold, and
    // the 2100 row follows a February without a leap day.
    const MakeCase cases[] = {
        {1, 1, 1900, 0, 0, 0, 0},
        {1, 1, 1900, 0, 1, 0, 1},
        {2, 1, 1900, 0, 0, 0, 1440},
        {1, 3, 1900, 0, 0, 0, 59 * 1440},  // 1900 is no leap year
        {1, 1, 1970, 0, 0, 0, 25567u * 1440},
        {1, 1, 2000, 12, 30, 0, 36524u * 1440 + 12 * 60 + 30},
        {29, 2, 2000, 0, 0, 0, (36524u + 59) * 1440},
        {19, 1, 2038, 3, 14, 0, static_cast<TimeValue>(ReferenceMinutes(19, 1, 2038, 3, 14))},
        {1, 3, 2100, 0, 0, 0, static_cast<TimeValue>(ReferenceMinutes(1, 3, 2100, 0, 0))},
        {31, 12, 9999, 23, 59, 0, 4'260'188'159u},  // the last minute a transfer file can name
    };
    for (const MakeCase& c : cases) {
        EXPECT_EQ(tmMakeTime(c.day, c.month, c.year, c.hour, c.minute, c.second), c.expected)
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
    }
}

TEST(TmMakeTime, CarriesOutOfRangePartsAsMktimeDoes) {
    // Both reference values come from tmMakeTime itself, so this test shows only that two
    // spellings of a moment agree; KnownMoments ties the scale to absolute numbers.
    const TimeValue newYear2001 = tmMakeTime(1, 1, 2001, 0, 0, 0);
    const TimeValue lastOf2000 = tmMakeTime(31, 12, 2000, 0, 0, 0);
    EXPECT_EQ(tmMakeTime(1, 13, 2000, 0, 0, 0), newYear2001);     // month 13
    EXPECT_EQ(tmMakeTime(32, 12, 2000, 0, 0, 0), newYear2001);    // day 32
    EXPECT_EQ(tmMakeTime(0, 1, 2001, 0, 0, 0), lastOf2000);       // day 0
    EXPECT_EQ(tmMakeTime(31, 0, 2001, 0, 0, 0), lastOf2000);      // month 0
    EXPECT_EQ(tmMakeTime(31, 12, 2000, 24, 0, 0), newYear2001);   // hour 24
    EXPECT_EQ(tmMakeTime(31, 12, 2000, 23, 60, 0), newYear2001);  // minute 60
    EXPECT_EQ(tmMakeTime(1, 1, 2001, 0, -1, 0), newYear2001 - 1);
    EXPECT_EQ(tmMakeTime(31, 12, 2000, 23, 59, 60), newYear2001);  // seconds carry as minutes
    EXPECT_EQ(tmMakeTime(30, 2, 2001, 0, 0, 0), tmMakeTime(2, 3, 2001, 0, 0, 0));
    // Month 0 is December 2000, so counting back to -11 reaches January 2000.
    EXPECT_EQ(tmMakeTime(1, -11, 2001, 0, 0, 0), tmMakeTime(1, 1, 2000, 0, 0, 0));
}

TEST(TmMakeTime, AgreesWithTheLibraryNormalisationOnRandomParts) {
    std::mt19937 random(1234);
    // All ranges fit 16 bits, so the casts below lose nothing. Month -30 in 1900 lands before the
    // epoch, which exercises the clamp to 0; the latest moments stay far below the upper limit.
    std::uniform_int_distribution<int> year(1900, 2500), month(-30, 40), day(-400, 400),
        hour(-100, 100), minute(-3000, 3000);
    for (int i = 0; i < 20000; ++i) {
        const int d = day(random), mo = month(random), y = year(random), h = hour(random),
                  mi = minute(random);
        const std::int64_t expected = ReferenceMinutes(d, mo, y, h, mi);
        const TimeValue got =
            tmMakeTime(static_cast<std::int16_t>(d), static_cast<std::int16_t>(mo),
                       static_cast<std::int16_t>(y), static_cast<std::int16_t>(h),
                       static_cast<std::int16_t>(mi), 0);
        ASSERT_EQ(got, static_cast<TimeValue>(expected < 0 ? 0 : expected))
            << y << "-" << mo << "-" << d << " " << h << ":" << mi;
    }
}

TEST(TmMakeTime, ClampsAtBothEndsForAnySixteenBitParts) {
    EXPECT_EQ(tmMakeTime(31, 12, 1899, 23, 59, 0), 0u);
    EXPECT_EQ(tmMakeTime(1, 1, 0, 0, 0, 0), 0u);
    EXPECT_EQ(tmMakeTime(1, 1, 32767, 0, 0, 0), std::numeric_limits<TimeValue>::max());
    // The year alone decides at its two extremes: 32767 months are about 2730 years and 32767 days
    // about 90, too little to bring either year back into range. For years -1, 0 and 1 a large
    // month can reach past 1900, so those results are not asserted.
    const std::int16_t extremes[] = {std::numeric_limits<std::int16_t>::min(), -1, 0, 1,
                                     std::numeric_limits<std::int16_t>::max()};
    for (std::int16_t d : extremes) {
        for (std::int16_t mo : extremes) {
            for (std::int16_t y : extremes) {
                for (std::int16_t h : extremes) {
                    for (std::int16_t mi : extremes) {
                        for (std::int16_t s : extremes) {
                            const TimeValue value = tmMakeTime(d, mo, y, h, mi, s);
                            if (y == extremes[0]) {
                                EXPECT_EQ(value, 0u);
                            } else if (y == 32767) {
                                EXPECT_EQ(value, std::numeric_limits<TimeValue>::max());
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(TmBreakTime, GivesTheWallClockPartsBack) {
    const CivilTime epoch = tmBreakTime(0);
    EXPECT_EQ(epoch.year, 1900);
    EXPECT_EQ(epoch.month, 1);
    EXPECT_EQ(epoch.day, 1);
    EXPECT_EQ(epoch.hour, 0);
    EXPECT_EQ(epoch.minute, 0);

    const CivilTime leap = tmBreakTime(tmMakeTime(29, 2, 2024, 23, 59, 0));
    EXPECT_EQ(leap.year, 2024);
    EXPECT_EQ(leap.month, 2);
    EXPECT_EQ(leap.day, 29);
    EXPECT_EQ(leap.hour, 23);
    EXPECT_EQ(leap.minute, 59);

    const CivilTime last = tmBreakTime(std::numeric_limits<TimeValue>::max());
    EXPECT_GT(last.year, 10000);
}

TEST(TmBreakTime, IsTheInverseOfTmMakeTime) {
    std::mt19937 random(99);
    std::uniform_int_distribution<TimeValue> value(0, std::numeric_limits<TimeValue>::max());
    for (int i = 0; i < 20000; ++i) {
        // 1439 is one minute short of a day, so successive values step through the days while the
        // time of day moves back a minute: 23:59, 23:58 and so on. The first 3000 values thus meet
        // every minute of the day, from 1900 into 1908.
        const TimeValue v = i < 3000 ? static_cast<TimeValue>(i * 1439) : value(random);
        const CivilTime t = tmBreakTime(v);
        // The round trip below cannot replace these bounds: tmMakeTime would carry month 13 into
        // the next year and still return the same value.
        ASSERT_GE(t.month, 1);
        ASSERT_LE(t.month, 12);
        ASSERT_GE(t.day, 1);
        ASSERT_LE(t.day, 31);
        if (t.year > 32767) {
            continue;  // beyond what 16-bit parts can name
        }
        ASSERT_EQ(tmMakeTime(static_cast<std::int16_t>(t.day), static_cast<std::int16_t>(t.month),
                             static_cast<std::int16_t>(t.year), static_cast<std::int16_t>(t.hour),
                             static_cast<std::int16_t>(t.minute), 0),
                  v);
    }
}

}  // namespace
