// The DOS clock: get and set the date (INT 21h 2Ah/2Bh) and the time of day (2Ch/2Dh).
// A set that DOS would refuse (AL = FFh) changes nothing and answers false.
#pragma once

#include <cstdint>

namespace ondrel::platform {

struct DosDate {
    std::uint16_t year = 1980;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    friend bool operator==(const DosDate&, const DosDate&) = default;
};

struct DosTime {
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t hundredths = 0;
    friend bool operator==(const DosTime&, const DosTime&) = default;
};

// What DOS accepts: years 1980-2099, months 1-12, days up to the month's length.
bool dos_date_valid(DosDate date);
// What DOS accepts: hours 0-23, minutes and seconds 0-59, hundredths 0-99.
bool dos_time_valid(DosTime time);

// The clock runs on from what was set: past the last day of 2099 its date goes on into 2100,
// while a set is held to what DOS accepts.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual DosDate get_date() = 0;
    virtual DosTime get_time() = 0;
    virtual bool set_date(DosDate date) = 0;
    virtual bool set_time(DosTime time) = 0;
};

}  // namespace ondrel::platform
