// The two clock-setting parsers. A number field is one or more digits read up to the first
// non-digit; leading blanks are not skipped. Every failure is error 5, whatever its cause.
#include "runtime/clock_setting.hpp"

#include <cstdint>
#include <optional>

#include "runtime/machine_parts.hpp"

namespace ondrel::runtime {

namespace {

class FieldReader {
  public:
    explicit FieldReader(const Text& text) : text_(text) {}

    bool at_end() const { return position_ >= text_.size(); }
    char next() const { return text_[position_]; }
    void skip() { ++position_; }
    bool skip_if(char c) {
        if (!at_end() && next() == c) {
            skip();
            return true;
        }
        return false;
    }

    // No value when there is no digit or the value does not fit in 16 bits.
    std::optional<std::uint32_t> number() {
        std::uint32_t value = 0;
        const std::size_t start = position_;
        while (!at_end() && next() >= '0' && next() <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(next() - '0');
            if (value > 0xFFFF) {
                return std::nullopt;
            }
            skip();
        }
        if (position_ == start) {
            return std::nullopt;
        }
        return value;
    }

    // A clock field: hours, minutes, seconds, month or day; above 255 is refused at once.
    std::optional<std::uint8_t> small_number() {
        auto value = number();
        if (!value || *value > 255) {
            return std::nullopt;
        }
        return static_cast<std::uint8_t>(*value);
    }

  private:
    const Text& text_;
    std::size_t position_ = 0;
};

std::optional<platform::DosTime> parse_time(const Text& text) {
    FieldReader reader(text);
    platform::DosTime time{};
    auto hours = reader.small_number();
    if (!hours) {
        return std::nullopt;
    }
    time.hour = *hours;
    if (reader.at_end()) {
        return time;
    }
    if (!reader.skip_if(':')) {
        return std::nullopt;
    }
    auto minutes = reader.small_number();
    if (!minutes) {
        return std::nullopt;
    }
    time.minute = *minutes;
    if (reader.at_end()) {
        return time;
    }
    reader.skip_if(':');
    auto seconds = reader.small_number();
    if (!seconds) {
        return std::nullopt;
    }
    time.second = *seconds;
    return time;  // whatever follows the seconds is ignored
}

bool skip_date_separator(FieldReader& reader) {
    return reader.skip_if('-') || reader.skip_if('/');
}

std::optional<platform::DosDate> parse_date(const Text& text) {
    FieldReader reader(text);
    auto month = reader.small_number();
    if (!month || !skip_date_separator(reader)) {
        return std::nullopt;
    }
    auto day = reader.small_number();
    if (!day || !skip_date_separator(reader)) {
        return std::nullopt;
    }
    auto year = reader.number();
    if (!year) {
        return std::nullopt;
    }
    // A year below 256 is a year of the 1900s: 99 is 1999, but 03 is 1903 and 100 is 2000.
    const std::uint32_t full_year = *year < 256 ? 1900 + *year : *year;
    return platform::DosDate{static_cast<std::uint16_t>(full_year), *month, *day};
}

}  // namespace

void set_clock_time(platform::Clock& clock, const Text& text, const CallSite& where) {
    auto time = parse_time(text);
    if (!time || !clock.set_time(*time)) {
        raise_error(RuntimeError::illegal_function_call, where);
    }
}

void set_clock_date(platform::Clock& clock, const Text& text, const CallSite& where) {
    auto date = parse_date(text);
    if (!date || !clock.set_date(*date)) {
        raise_error(RuntimeError::illegal_function_call, where);
    }
}

void set_clock_time(Runtime& runtime, const Text& text, const CallSite& where) {
    set_clock_time(*machine_parts(runtime).clock, text, where);
}

void set_clock_date(Runtime& runtime, const Text& text, const CallSite& where) {
    set_clock_date(*machine_parts(runtime).clock, text, where);
}

}  // namespace ondrel::runtime
