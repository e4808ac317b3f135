#include "runtime/clock_text.hpp"

#include "runtime/machine_parts.hpp"

namespace ondrel::runtime {

namespace {

void append_two_digits(Text& text, int value) {
    text.push_back(static_cast<char>('0' + value / 10 % 10));
    text.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

Text clock_time_text(platform::DosTime time) {
    int hours = time.hour;
    int minutes = time.minute;
    int seconds = time.second;
    // Half a second and more counts as the next second; the carry runs up to midnight, where
    // the hours wrap to 0 and the date is left as it is.
    if (time.hundredths >= 50 && ++seconds >= 60) {
        seconds = 0;
        if (++minutes >= 60) {
            minutes = 0;
            if (++hours >= 24) {
                hours = 0;
            }
        }
    }
    Text text;
    append_two_digits(text, hours);
    text.push_back(':');
    append_two_digits(text, minutes);
    text.push_back(':');
    append_two_digits(text, seconds);
    return text;
}

Text clock_date_text(platform::DosDate date) {
    Text text;
    append_two_digits(text, date.month);
    text.push_back('-');
    append_two_digits(text, date.day);
    text.push_back('-');
    // The year is written whole: the clock is set within 1980-2099 only, but it runs on past
    // the last day of 2099 into 2100 instead of showing a century it does not hold.
    append_two_digits(text, date.year / 100);
    append_two_digits(text, date.year % 100);
    return text;
}

Text clock_time_text(Runtime& runtime) {
    return clock_time_text(machine_parts(runtime).clock->get_time());
}

Text clock_date_text(Runtime& runtime) {
    return clock_date_text(machine_parts(runtime).clock->get_date());
}

}  // namespace ondrel::runtime
