#include "platform/clock.hpp"

namespace ondrel::platform {

bool dos_date_valid(DosDate date) {
    static constexpr std::uint8_t month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.year < 1980 || date.year > 2099 || date.month < 1 || date.month > 12) {
        return false;
    }
    // Every fourth year is a leap year; exact for 1980-2099 (2000 is one).
    int length = month_days[date.month - 1] + (date.month == 2 && date.year % 4 == 0 ? 1 : 0);
    return date.day >= 1 && date.day <= length;
}

bool dos_time_valid(DosTime time) {
    return time.hour <= 23 && time.minute <= 59 && time.second <= 59 && time.hundredths <= 99;
}

}  // namespace ondrel::platform
