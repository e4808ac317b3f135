// Small parts the fuzz targets share: the invariant check that stops a run, and a clock that
// keeps what it is set to (and refuses what DOS refuses).
#pragma once

#include <cstdlib>

#include "platform/clock.hpp"

namespace ondrel::fuzzing {

// A broken invariant ends the run at once, so the fuzzer keeps the input.
inline void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

class SettableClock : public platform::Clock {
  public:
    platform::DosDate get_date() override { return date_; }
    platform::DosTime get_time() override { return time_; }
    bool set_date(platform::DosDate date) override {
        if (!platform::dos_date_valid(date)) {
            return false;
        }
        date_ = date;
        return true;
    }
    bool set_time(platform::DosTime time) override {
        if (!platform::dos_time_valid(time)) {
            return false;
        }
        time_ = time;
        return true;
    }

  private:
    platform::DosDate date_{2003, 3, 9};
    platform::DosTime time_{7, 5, 9, 0};
};

}  // namespace ondrel::fuzzing
