// The clock of a whole run going past the last day it can be set to: the date is set to
// 12-31-2099 and the time just before midnight on the clock of the program (the host clock plus
// the offset of the run), the host time moves on a second at each Enter, and the prompt rows and
// "date" show the new year as 2100, not a century the clock does not hold.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/host_clock.hpp"
#include "support/shell_harness.hpp"

namespace {

using ondrel::platform::HostClock;
using ondrel::platform::Key;
using ondrel::platform::Keyboard;
using ondrel::platform::LocalCentiseconds;
using ondrel::testing::banner_text;
using ondrel::testing::ShellHarness;

constexpr LocalCentiseconds one_second = 100;

// The scripted keys, with the host time moving on one second each time Enter is read.
class TickingKeyboard : public Keyboard {
  public:
    TickingKeyboard(Keyboard& keys, LocalCentiseconds& host_now) : keys_(keys), now_(host_now) {}

    bool key_available() override { return keys_.key_available(); }
    std::optional<Key> read_key() override {
        std::optional<Key> key = keys_.read_key();
        if (key && key->code == '\r')
            now_ += one_second;
        return key;
    }

  private:
    Keyboard& keys_;
    LocalCentiseconds& now_;
};

TEST(ClockRollover, TheYearAfter2099Is2100) {
    ShellHarness harness;
    // 2024-06-15 10:00:00 local time of the host; only the offset set by the run matters.
    LocalCentiseconds host_now = 19'889LL * 24 * 3600 * one_second + 10LL * 3600 * one_second;
    HostClock clock([&] { return host_now; });
    TickingKeyboard keyboard(harness.test.keyboard, host_now);
    harness.machine.clock = &clock;
    harness.machine.keyboard = &keyboard;
    harness.type_lines({"date=12-31-2099", "time=23:59:58", "date", "date", "time"});
    EXPECT_EQ(harness.run(), 0);
    EXPECT_EQ(harness.screen(), banner_text() +
                                    "10:00:00 06-15-2024>date=12-31-2099\n"
                                    "10:00:01 12-31-2099>time=23:59:58\n"
                                    "23:59:58 12-31-2099>date\n"
                                    "12-31-2099\n"
                                    "23:59:59 12-31-2099>date\n"
                                    "01-01-2100\n"
                                    "00:00:00 01-01-2100>time\n"
                                    "00:00:01\n"
                                    "00:00:01 01-01-2100>");
}

TEST(ClockRollover, The2100CalendarHasNoLeapDay) {
    LocalCentiseconds host_now = 0;
    HostClock clock([&] { return host_now; });
    ASSERT_TRUE(clock.set_date({2099, 12, 31}));
    ASSERT_TRUE(clock.set_time({0, 0, 0, 0}));
    // 31 days of January and 28 of February later it is the first of March.
    host_now += (1 + 31 + 28) * 24LL * 3600 * one_second;
    EXPECT_EQ(clock.get_date(), (ondrel::platform::DosDate{2100, 3, 1}));
    // Setting stays within what DOS accepts, also once the clock has passed 2099.
    EXPECT_FALSE(clock.set_date({2100, 3, 1}));
    EXPECT_EQ(clock.get_date(), (ondrel::platform::DosDate{2100, 3, 1}));
}

}  // namespace
