// Fuzzes the two clock-setting parsers against a reference written here from the rules, not
// from the parsers: a number field is a run of digits (none, or a value beyond 16 bits, is a
// refusal), clock fields above 255 are refused at once, the time takes hours[:minutes[[:]
// seconds]] and the date month, day and year each after a "-" or "/", and the clock refuses
// what DOS refuses. Every input must either set exactly the reference's value or raise error 5
// and leave the clock as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "platform/clock.hpp"
#include "runtime/clock_setting.hpp"
#include "runtime/fatal_error.hpp"

namespace {

using ondrel::fuzzing::raised;

using ondrel::platform::DosDate;
using ondrel::platform::DosTime;

// The reference reader: the digits at pos as a decimal string, leading zeros dropped, compared
// by length before value so that no overflow can hide a long field.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool end() const { return pos >= text.size(); }
    bool take(char c) {
        if (!end() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    std::optional<unsigned> digits(unsigned limit) {
        std::size_t first = pos;
        while (!end() && text[pos] >= '0' && text[pos] <= '9') {
            ++pos;
        }
        if (pos == first) {
            return std::nullopt;
        }
        std::string_view run = text.substr(first, pos - first);
        while (run.size() > 1 && run.front() == '0') {
            run.remove_prefix(1);
        }
        if (run.size() > 5) {
            return std::nullopt;
        }
        unsigned value = static_cast<unsigned>(std::strtoul(std::string(run).c_str(), nullptr, 10));
        if (value > 65535 || value > limit) {
            return std::nullopt;
        }
        return value;
    }
};

// The fields as read, before the clock has its say.
std::optional<DosTime> reference_time_fields(std::string_view text) {
    Cursor in{text};
    auto hours = in.digits(255);
    if (!hours) {
        return std::nullopt;
    }
    DosTime time{static_cast<std::uint8_t>(*hours), 0, 0, 0};
    if (in.end()) {
        return time;
    }
    if (!in.take(':')) {
        return std::nullopt;
    }
    auto minutes = in.digits(255);
    if (!minutes) {
        return std::nullopt;
    }
    time.minute = static_cast<std::uint8_t>(*minutes);
    if (in.end()) {
        return time;
    }
    in.take(':');
    auto seconds = in.digits(255);
    if (!seconds) {
        return std::nullopt;
    }
    time.second = static_cast<std::uint8_t>(*seconds);
    return time;
}

std::optional<DosTime> reference_time(std::string_view text) {
    auto time = reference_time_fields(text);
    if (!time || time->hour > 23 || time->minute > 59 || time->second > 59) {
        return std::nullopt;
    }
    return time;
}

bool leap(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::optional<DosDate> reference_date(std::string_view text) {
    Cursor in{text};
    auto month = in.digits(255);
    if (!month || !(in.take('-') || in.take('/'))) {
        return std::nullopt;
    }
    auto day = in.digits(255);
    if (!day || !(in.take('-') || in.take('/'))) {
        return std::nullopt;
    }
    auto year = in.digits(65535);
    if (!year) {
        return std::nullopt;
    }
    unsigned full_year = *year < 256 ? 1900 + *year : *year;
    static constexpr unsigned lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (full_year < 1980 || full_year > 2099 || *month < 1 || *month > 12 || *day < 1) {
        return std::nullopt;
    }
    unsigned length = lengths[*month - 1] + (*month == 2 && leap(full_year) ? 1 : 0);
    if (*day > length) {
        return std::nullopt;
    }
    return DosDate{static_cast<std::uint16_t>(full_year), static_cast<std::uint8_t>(*month),
                   static_cast<std::uint8_t>(*day)};
}

class RecordingClock : public ondrel::platform::Clock {
  public:
    DosDate date{2003, 3, 9};
    DosTime time{7, 5, 9, 42};

    DosDate get_date() override { return date; }
    DosTime get_time() override { return time; }
    bool set_date(DosDate value) override {
        if (!ondrel::platform::dos_date_valid(value)) {
            return false;
        }
        date = value;
        return true;
    }
    bool set_time(DosTime value) override {
        if (!ondrel::platform::dos_time_valid(value)) {
            return false;
        }
        time = value;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    RecordingClock clock;
    const DosTime time_before = clock.time;
    const int time_error = raised([&] { ondrel::runtime::set_clock_time(clock, text); });
    if (auto expected = reference_time(text)) {
        if (time_error != 0 || !(clock.time == *expected)) {
            std::abort();
        }
    } else if (time_error != 5 || !(clock.time == time_before)) {
        std::abort();
    }

    const DosDate date_before = clock.date;
    const int date_error = raised([&] { ondrel::runtime::set_clock_date(clock, text); });
    if (auto expected = reference_date(text)) {
        if (date_error != 0 || !(clock.date == *expected)) {
            std::abort();
        }
    } else if (date_error != 5 || !(clock.date == date_before)) {
        std::abort();
    }
    return 0;
}
