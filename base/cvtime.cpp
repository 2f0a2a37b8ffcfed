#include "base/cvtime.h"

#include <cstdint>
#include <limits>

namespace {

constexpr std::int64_t kMinutesPerDay = 24 * 60;

constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days from 1970-01-01 to year-month-day of the proleptic Gregorian calendar (month 1 to 12,
// day counted from 1 without a bound).
constexpr std::int64_t DaysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = FloorDiv(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

constexpr std::int64_t kEpochDays = DaysFromCivil(1900, 1, 1);

// Every minute up to 9999-12-31 23:59, the last one a four-digit year writes, has its own value.
static_assert((DaysFromCivil(10000, 1, 1) - kEpochDays) * kMinutesPerDay - 1 <=
                  std::numeric_limits<TimeValue>::max(),
              "TimeValue must hold every minute up to the end of year 9999");

}  // namespace

TimeValue tmMakeTime(std::int16_t day, std::int16_t month, std::int16_t year, std::int16_t hour,
                     std::int16_t minute, std::int16_t second) {
    // Months carry into years, and everything below a month is added as a count, so that every
    // part may lie outside its range; 64 bits hold any combination of 16-bit parts.
    const std::int64_t months = std::int64_t{year} * 12 + (month - 1);
    const std::int64_t normalYear = FloorDiv(months, 12);
    const std::int64_t normalMonth = months - normalYear * 12 + 1;
    const std::int64_t days = DaysFromCivil(normalYear, normalMonth, 1) + (day - 1) - kEpochDays;
    const std::int64_t minutes =
        days * kMinutesPerDay + std::int64_t{hour} * 60 + minute + FloorDiv(second, 60);
    if (minutes < 0) {
        return 0;
    }
    if (minutes > std::numeric_limits<TimeValue>::max()) {
        return std::numeric_limits<TimeValue>::max();
    }
    return static_cast<TimeValue>(minutes);
}

CivilTime tmBreakTime(TimeValue value) {
    const std::int64_t minutes = value;
    const std::int64_t days = minutes / kMinutesPerDay + kEpochDays;
    const std::int64_t minuteOfDay = minutes % kMinutesPerDay;

    // The inverse of DaysFromCivil.
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = FloorDiv(shifted, 146097);
    const std::int64_t dayOfEra = shifted - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    return CivilTime{static_cast<int>(year), static_cast<int>(month), static_cast<int>(day),
                     static_cast<int>(minuteOfDay / 60), static_cast<int>(minuteOfDay % 60)};
}
