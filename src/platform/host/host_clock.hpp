// The DOS clock on the host: the host's local time plus an offset kept for the run. Setting the
// date or the time changes only the offset; the host clock is never set. The offset counts in
// hundredths of a second of local time, so the clock goes on running from the value set, and
// passing midnight advances the date as DOS does.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/clock.hpp"

namespace ondrel::platform {

// Local time as one count: hundredths of a second since 1 January 1970 00:00 of the local
// calendar (days since then times 8,640,000, plus the time of day).
using LocalCentiseconds = std::int64_t;

// The host's local time now, with its hundredths from the host's sub-second time.
LocalCentiseconds host_local_centiseconds();

class HostClock : public Clock {
  public:
    // Tests give their own time source.
    explicit HostClock(std::function<LocalCentiseconds()> now = host_local_centiseconds);

    DosDate get_date() override;
    DosTime get_time() override;
    bool set_date(DosDate date) override;
    bool set_time(DosTime time) override;

  private:
    LocalCentiseconds dos_now();

    std::function<LocalCentiseconds()> now_;
    LocalCentiseconds offset_ = 0;
};

}  // namespace ondrel::platform
