// The clock texts that open every prompt row and that "time" and "date" show: hh:mm:ss on the
// 24-hour clock, rounded to the nearest second, and mm-dd-yyyy. Read afresh from the clock each
// time they are asked for.
#pragma once

#include "platform/clock.hpp"
#include "runtime/text.hpp"

namespace ondrel::shell {

runtime::Text clock_time_text(platform::DosTime time);
runtime::Text clock_date_text(platform::DosDate date);
runtime::Text clock_time_text(platform::Clock& clock);
runtime::Text clock_date_text(platform::Clock& clock);

}  // namespace ondrel::shell
