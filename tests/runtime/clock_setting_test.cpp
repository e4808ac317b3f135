// The clock-setting parsers: every accepted form and every refused one (error 5, the clock
// left as it was).
#include "runtime/clock_setting.hpp"

#include <gtest/gtest.h>

#include "support/test_machine.hpp"

namespace {

using ondrel::platform::DosDate;
using ondrel::platform::DosTime;
using ondrel::runtime::FatalError;
using ondrel::testing::FakeClock;

// Turns the outcome of a setter into a number the cases can compare: the number of the raised
// FatalError, or 0 when the setter returns normally. An exception of another type isn't caught and
// fails the test.
int error_of(void (*set)(ondrel::platform::Clock&, const ondrel::runtime::Text&,
                         const ondrel::runtime::CallSite&),
             FakeClock& clock, const char* text) {
    try {
        set(clock, text, ondrel::runtime::SourceLocation::current());
    } catch (const FatalError& error) {
        return error.number;
    }
    return 0;
}

TEST(SetClockTime, AcceptedForms) {
    struct Case {
        const char* text;
        DosTime time;
    };
    // Parts left out become zero. Leading zeros don't count, so "00012:00030" is 12:30, and text
    // after the third part is ignored.
    const Case cases[] = {
        {.text = "7", .time = {7, 0, 0, 0}},
        {.text = "7:5", .time = {7, 5, 0, 0}},
        {.text = "07:05:09", .time = {7, 5, 9, 0}},
        {.text = "7:5:9", .time = {7, 5, 9, 0}},
        {.text = "10:55", .time = {10, 55, 0, 0}},
        {.text = "1:2:3", .time = {1, 2, 3, 0}},
        {.text = "23:59:59 and more", .time = {23, 59, 59, 0}},
        {.text = "0:0:0", .time = {0, 0, 0, 0}},
        {.text = "00012:00030", .time = {12, 30, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeClock clock;
        // Every field starts nonzero, so one the setter failed to write would show: "7" has to
        // clear both 3s and the 42.
        clock.time = {3, 3, 3, 42};
        EXPECT_EQ(error_of(ondrel::runtime::set_clock_time, clock, c.text), 0);
        EXPECT_EQ(clock.time, c.time);
    }
}

TEST(SetClockTime, RefusedForms) {
    // A tail is refused before the third part is complete: "10:30 x" fails although "23:59:59 and
    // more" passes. "256" and "65536" would become hour 0 if cut to 8 or 16 bits, so the range
    // must hold for the full number.
    const char* cases[] = {
        "",   " 10:30", "10:",  "10:30:",  "24",  "12:60", "12:30:60", "x",
        "-1", "10.30",  "10:x", "10:30 x", "256", "65536", "99999:1",  "10::30",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        FakeClock clock;
        const DosTime before{3, 3, 3, 42};
        clock.time = before;
        EXPECT_EQ(error_of(ondrel::runtime::set_clock_time, clock, text), 5);
        EXPECT_EQ(clock.time, before);
    }
}

TEST(SetClockDate, AcceptedForms) {
    struct Case {
        const char* text;
        DosDate date;
    };
    // A year below 1980 has 1900 added, so 99 gives 1999 and 100 gives 2000. The two separators
    // may differ.
    const Case cases[] = {
        {.text = "12-25-1999", .date = {1999, 12, 25}},
        {.text = "12/25/99", .date = {1999, 12, 25}},
        {.text = "12-25-99xyz", .date = {1999, 12, 25}},
        {.text = "12/25-1999", .date = {1999, 12, 25}},
        {.text = "1-1-85", .date = {1985, 1, 1}},
        {.text = "2-29-2000", .date = {2000, 2, 29}},
        {.text = "3-9-100", .date = {2000, 3, 9}},
        {.text = "12-31-2099", .date = {2099, 12, 31}},
        {.text = "1-1-1980 tail", .date = {1980, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeClock clock;
        EXPECT_EQ(error_of(ondrel::runtime::set_clock_date, clock, c.text), 0);
        EXPECT_EQ(clock.date, c.date);
    }
}

TEST(SetClockDate, RefusedForms) {
    // Unlike a time, a date needs all three parts. "1-2-03" becomes 1903, which lies before 1980,
    // the first year accepted; 2099 is the last.
    const char* cases[] = {
        "",          "12",        "12-",        "12-25",     "12-25-",    "12.25.1999", "2-30-2000",
        "1-1-1979",  "1-2-03",    "1-1-2100",   "13-1-1999", "0-1-1999",  "1-0-1999",   " 1-1-1999",
        "1 -1-1999", "2-29-1999", "256-1-1999", "1-1-65536", "1--1-1999", "a-1-1999",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        FakeClock clock;
        const DosDate before = clock.date;
        EXPECT_EQ(error_of(ondrel::runtime::set_clock_date, clock, text), 5);
        EXPECT_EQ(clock.date, before);
    }
}

}  // namespace
