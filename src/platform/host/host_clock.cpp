// The host clock: CLOCK_REALTIME through the host's time zone rules, and the calendar
// arithmetic between a date and a day count (proleptic Gregorian, exact for every DOS year).
#include "platform/host/host_clock.hpp"

#include <ctime>

namespace ondrel::platform {

namespace {

constexpr LocalCentiseconds centiseconds_per_day = 24LL * 60 * 60 * 100;

// Days from 1970-01-01 to the date.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
    // The year is counted from March, which puts the leap day last; January and February belong to
    // the year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years as well: -1 gives (-1 - 399) / 400 = -1.
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    auto year_of_era = static_cast<unsigned>(year - era * 400);
    // The 153 / 5 formula yields the days before each month counted from March: 0 for March, 31
    // for April, 306 for January.
    unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // 400 years hold 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 the era is 4 and day_of_era 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of days_from_civil, with the same eras and the same year beginning in March.
CivilDate civil_from_days(std::int64_t days) {
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    auto day_of_era = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out before dividing by 365. The last day of an era, 146096, gives
    // (146096 - 100 + 4 - 1) / 365 = 399, not 400.
    unsigned year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    unsigned day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    unsigned month_index = (5 * day_of_year + 2) / 153;
    unsigned day = day_of_year - (153 * month_index + 2) / 5 + 1;
    unsigned month = month_index < 10 ? month_index + 3 : month_index - 9;
    std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// Division in C++ truncates toward zero; this rounds down for a positive divisor. A count of -1
// thus falls on day -1, the last of 1969, and not on day 0.
std::int64_t floor_divide(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

LocalCentiseconds day_start(DosDate date) {
    return days_from_civil(date.year, date.month, date.day) * centiseconds_per_day;
}

LocalCentiseconds time_of_day(DosTime time) {
    return ((time.hour * 60LL + time.minute) * 60 + time.second) * 100 + time.hundredths;
}

}  // namespace

LocalCentiseconds host_local_centiseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // Counting from the local calendar fields, not from the UTC seconds, brings the time zone and
    // summer time into the result.
    DosDate date{static_cast<std::uint16_t>(local.tm_year + 1900),
                 static_cast<std::uint8_t>(local.tm_mon + 1),
                 static_cast<std::uint8_t>(local.tm_mday)};
    // A leap second reads as the 59th.
    DosTime time{static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
                 static_cast<std::uint8_t>(local.tm_sec > 59 ? 59 : local.tm_sec),
                 static_cast<std::uint8_t>(now.tv_nsec / 10'000'000)};
    return day_start(date) + time_of_day(time);
}

HostClock::HostClock(std::function<LocalCentiseconds()> now) : now_(std::move(now)) {}

LocalCentiseconds HostClock::dos_now() {
    return now_() + offset_;
}

DosDate HostClock::get_date() {
    CivilDate civil = civil_from_days(floor_divide(dos_now(), centiseconds_per_day));
    return {static_cast<std::uint16_t>(civil.year), static_cast<std::uint8_t>(civil.month),
            static_cast<std::uint8_t>(civil.day)};
}

DosTime HostClock::get_time() {
    LocalCentiseconds now = dos_now();
    // Lies in 0 to 8,639,999 even for a count before 1970, because the day is rounded down.
    LocalCentiseconds within_day =
        now - floor_divide(now, centiseconds_per_day) * centiseconds_per_day;
    auto seconds = within_day / 100;
    // 4529678 gives 45296 seconds and 78 hundredths, which is 12:34:56.78.
    return {static_cast<std::uint8_t>(seconds / 3600), static_cast<std::uint8_t>(seconds / 60 % 60),
            static_cast<std::uint8_t>(seconds % 60), static_cast<std::uint8_t>(within_day % 100)};
}

bool HostClock::set_date(DosDate date) {
    if (!dos_date_valid(date)) {
        return false;
    }
    // The date changes; the time of day runs on.
    LocalCentiseconds host = now_();
    LocalCentiseconds now = host + offset_;
    LocalCentiseconds within_day =
        now - floor_divide(now, centiseconds_per_day) * centiseconds_per_day;
    // Taking off the same host reading that gave within_day keeps the time of day exact; a second
    // reading would add the time between the two.
    offset_ = day_start(date) + within_day - host;
    return true;
}

bool HostClock::set_time(DosTime time) {
    if (!dos_time_valid(time)) {
        return false;
    }
    LocalCentiseconds host = now_();
    LocalCentiseconds now = host + offset_;
    LocalCentiseconds today = floor_divide(now, centiseconds_per_day) * centiseconds_per_day;
    // Keeps the current DOS day. With offset 0 at 10:00, setting 12:30 gives 4,500,000 - 3,600,000
    // = 900,000, two and a half hours ahead.
    offset_ = today + time_of_day(time) - host;
    return true;
}

}  // namespace ondrel::platform
