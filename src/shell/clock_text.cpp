#include "shell/clock_text.hpp"

namespace ondrel::shell {

namespace {

void append_two_digits(runtime::Text& text, int value) {
    text.push_back(static_cast<char>('0' + value / 10 % 10));
    text.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

runtime::Text clock_time_text(platform::DosTime time) {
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
    runtime::Text text;
    append_two_digits(text, hours);
    text.push_back(':');
    append_two_digits(text, minutes);
    text.push_back(':');
    append_two_digits(text, seconds);
    return text;
}

runtime::Text clock_date_text(platform::DosDate date) {
    runtime::Text text;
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

runtime::Text clock_time_text(platform::Clock& clock) {
    return clock_time_text(clock.get_time());
}

runtime::Text clock_date_text(platform::Clock& clock) {
    return clock_date_text(clock.get_date());
}

}  // namespace ondrel::shell
