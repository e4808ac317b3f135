// The host clock over a host time the test sets: it reads the host's local time, keeps a set
// date or time as an offset that runs on with the host, refuses what DOS refuses, and never
// lets a refused set change anything.
#include "platform/host/host_clock.hpp"

#include <gtest/gtest.h>

#include <ctime>

namespace ondrel::platform {
namespace {

struct HostTime {
    LocalCentiseconds now = 0;
};

// Local centiseconds of a date and time, counted the way the host clock counts them.
LocalCentiseconds at(int year, int month, int day, int hour, int minute, int second,
                     int hundredths = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    std::time_t days = timegm(&t) / 86400;
    return ((days * 24 + hour) * 60 + minute) * 6000LL + second * 100LL + hundredths;
}

constexpr LocalCentiseconds second = 100;

TEST(HostClock, ReadsTheHostLocalTime) {
    struct Case {
        LocalCentiseconds host;
        DosDate date;
        DosTime time;
    };
    const Case cases[] = {
        {.host = at(2024, 2, 29, 13, 45, 7, 42), .date = {2024, 2, 29}, .time = {13, 45, 7, 42}},
        {.host = at(1980, 1, 1, 0, 0, 0), .date = {1980, 1, 1}, .time = {0, 0, 0, 0}},
        {.host = at(2099, 12, 31, 23, 59, 59, 99),
         .date = {2099, 12, 31},
         .time = {23, 59, 59, 99}},
        {.host = at(2000, 3, 1, 6, 0, 0), .date = {2000, 3, 1}, .time = {6, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        HostClock clock([&] { return c.host; });
        EXPECT_EQ(clock.get_date(), c.date);
        EXPECT_EQ(clock.get_time(), c.time);
    }
}

TEST(HostClock, SetValuesRunOnWithTheHost) {
    HostTime host{at(2024, 6, 15, 10, 0, 0)};
    HostClock clock([&] { return host.now; });

    ASSERT_TRUE(clock.set_time({23, 59, 58, 50}));
    EXPECT_EQ(clock.get_date(), (DosDate{2024, 6, 15})) << "setting the time keeps the date";
    host.now += 2 * second;
    EXPECT_EQ(clock.get_time(), (DosTime{0, 0, 0, 50}));
    EXPECT_EQ(clock.get_date(), (DosDate{2024, 6, 16})) << "midnight advances the date";

    ASSERT_TRUE(clock.set_date({1999, 12, 31}));
    EXPECT_EQ(clock.get_time(), (DosTime{0, 0, 0, 50})) << "setting the date keeps the time";
    host.now += 3600 * second;
    EXPECT_EQ(clock.get_date(), (DosDate{1999, 12, 31}));
    EXPECT_EQ(clock.get_time(), (DosTime{1, 0, 0, 50}));

    ASSERT_TRUE(clock.set_date({2000, 2, 29}));
    ASSERT_TRUE(clock.set_time({23, 59, 59, 99}));
    host.now += 1;
    EXPECT_EQ(clock.get_date(), (DosDate{2000, 3, 1}));
    EXPECT_EQ(clock.get_time(), (DosTime{0, 0, 0, 0}));
}

TEST(HostClock, RefusedSetsChangeNothing) {
    HostTime host{at(2010, 5, 20, 8, 30, 0)};
    HostClock clock([&] { return host.now; });
    ASSERT_TRUE(clock.set_time({12, 0, 0, 0}));
    const DosDate bad_dates[] = {{1979, 12, 31}, {2100, 1, 1},  {2001, 2, 29}, {2024, 4, 31},
                                 {2024, 13, 1},  {2024, 0, 10}, {2024, 1, 0}};
    for (DosDate date : bad_dates) {
        SCOPED_TRACE(date.year * 10000 + date.month * 100 + date.day);
        EXPECT_FALSE(clock.set_date(date));
    }
    const DosTime bad_times[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 100}};
    for (DosTime time : bad_times) {
        SCOPED_TRACE(time.hour * 1000000 + time.minute * 10000 + time.second * 100 +
                     time.hundredths);
        EXPECT_FALSE(clock.set_time(time));
    }
    EXPECT_EQ(clock.get_date(), (DosDate{2010, 5, 20}));
    EXPECT_EQ(clock.get_time(), (DosTime{12, 0, 0, 0}));
}

TEST(HostClock, HostSourceAgreesWithTheHostCalendar) {
    // The real source: its date is today's local date (read twice around it, in case midnight
    // passes in between).
    auto local_date = [] {
        std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        return DosDate{static_cast<std::uint16_t>(t.tm_year + 1900),
                       static_cast<std::uint8_t>(t.tm_mon + 1),
                       static_cast<std::uint8_t>(t.tm_mday)};
    };
    DosDate before = local_date();
    HostClock clock;
    DosDate date = clock.get_date();
    DosDate after = local_date();
    EXPECT_TRUE(date == before || date == after);
    EXPECT_TRUE(dos_time_valid(clock.get_time()));
}

}  // namespace
}  // namespace ondrel::platform
