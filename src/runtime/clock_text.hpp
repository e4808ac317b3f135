// The clock texts that open every prompt row and that "time" and "date" show: hh:mm:ss on the
// 24-hour clock, rounded to the nearest second, and mm-dd-yyyy. Read afresh from the machine's
// clock each time they are asked for.
#pragma once

#include "platform/clock.hpp"
#include "runtime/text.hpp"

namespace ondrel::runtime {

struct Runtime;

Text clock_time_text(platform::DosTime time);
Text clock_date_text(platform::DosDate date);
Text clock_time_text(Runtime& runtime);
Text clock_date_text(Runtime& runtime);

}  // namespace ondrel::runtime
