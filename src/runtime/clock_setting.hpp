// Setting the machine's clock from a text, as "time=" and "date=" do. A text the parsers
// cannot use, or a value the clock refuses, is error 5 and leaves the clock as it was.
#pragma once

#include "platform/clock.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/text.hpp"

namespace ondrel::runtime {

struct Runtime;

// hours[:minutes[:seconds]] with anything after the seconds ignored; 0 hundredths.
void set_clock_time(platform::Clock& clock, const Text& text,
                    const CallSite& where = SourceLocation::current());
// month, day and year separated by "-" or "/"; a year below 256 is 1900 + year.
void set_clock_date(platform::Clock& clock, const Text& text,
                    const CallSite& where = SourceLocation::current());

// The same on the machine's clock.
void set_clock_time(Runtime& runtime, const Text& text,
                    const CallSite& where = SourceLocation::current());
void set_clock_date(Runtime& runtime, const Text& text,
                    const CallSite& where = SourceLocation::current());

}  // namespace ondrel::runtime
