// CVTIME, the product's date and time library.
//
// A TimeValue counts minutes since 1900-01-01 00:00, read as wall-clock time: the date and time
// exactly as written (in a transfer file, say), with no time-zone conversion. So 0 is 1900-01-01
// 00:00, a moment that no transfer file can name; the system uses 0 for "no time given".
// Unsigned 32 bits of minutes reach into the year 10066, so every minute up to 9999-12-31 23:59
// (4,260,188,159) has its own value. It is unsigned: held in a signed 32-bit integer, any moment
// from 5983-01-24 02:08 on would turn negative.
#pragma once

#include <cstdint>

using TimeValue = std::uint32_t;

// Ordinal 4: the time value of day, month (1-12), year (four digits), hour and minute; the sixth
// argument is always 0 (seconds are not kept). Values outside their range are carried over the
// way mktime normalises them (month 13 is January of the next year). A moment before the epoch
// gives 0; one beyond the 32-bit range gives the largest value.
TimeValue tmMakeTime(std::int16_t day, std::int16_t month, std::int16_t year, std::int16_t hour,
                     std::int16_t minute, std::int16_t second);

// The inverse, for the administration command and tests: the wall-clock parts of `value`.
struct CivilTime {
    int year;
    int month;
    int day;
    int hour;
    int minute;
};
CivilTime tmBreakTime(TimeValue value);
