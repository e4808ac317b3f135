// The clock texts: two-digit fields, the rounding of the hundredths up to midnight, and the
// century of the date.
#include "runtime/clock_text.hpp"

#include <gtest/gtest.h>

namespace {

using ondrel::platform::DosDate;
using ondrel::platform::DosTime;

// The text has no hundredths, so 50 and above add a second and 49 and below are dropped. The extra
// second carries: 13:45:59.99 becomes 13:46:00, and 23:59:59.60 wraps to 00:00:00. Only the time
// is passed in, so that wrap cannot move a date on.
TEST(ClockText, TimeRoundsTheHundredths) {
    struct Case {
        DosTime time;
        const char* text;
    };
    const Case cases[] = {
        {.time = {7, 5, 9, 0}, .text = "07:05:09"},
        {.time = {13, 45, 7, 50}, .text = "13:45:08"},
        {.time = {13, 45, 7, 49}, .text = "13:45:07"},
        {.time = {13, 45, 59, 99}, .text = "13:46:00"},
        {.time = {13, 59, 59, 50}, .text = "14:00:00"},
        {.time = {23, 59, 59, 60}, .text = "00:00:00"},
        {.time = {0, 0, 0, 0}, .text = "00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ondrel::runtime::clock_time_text(c.time), c.text);
    }
}

TEST(ClockText, DateHasTheCentury) {
    struct Case {
        DosDate date;
        const char* text;
    };
    // Month comes first, and the year is written in full. The two rows for 2100 show that
    // formatting goes past 2099, the last year the date setter's tests accept.
    const Case cases[] = {
        {.date = {2003, 3, 9}, .text = "03-09-2003"},
        {.date = {1999, 12, 25}, .text = "12-25-1999"},
        {.date = {2003, 1, 1}, .text = "01-01-2003"},
        {.date = {1980, 1, 1}, .text = "01-01-1980"},
        {.date = {2099, 12, 31}, .text = "12-31-2099"},
        {.date = {2100, 1, 1}, .text = "01-01-2100"},
        {.date = {2100, 3, 1}, .text = "03-01-2100"},
        {.date = {2000, 2, 29}, .text = "02-29-2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ondrel::runtime::clock_date_text(c.date), c.text);
    }
}

}  // namespace
