// The clock and screen commands: "time" and "date" show the clock texts, "cls" clears the
// screen, "time=" and "date=" set the clock. A text the setting operations cannot use, or a
// value the clock refuses, is error 5 and leaves the clock as it was.
#pragma once

#include "platform/clock.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/text.hpp"
#include "shell/shell.hpp"

namespace ondrel::commands {

// hours[:minutes[:seconds]] with anything after the seconds ignored; 0 hundredths.
void set_clock_time(platform::Clock& clock, const runtime::Text& text,
                    const runtime::CallSite& where = runtime::CallSite::current());
// month, day and year separated by "-" or "/"; a year below 256 is 1900 + year.
void set_clock_date(platform::Clock& clock, const runtime::Text& text,
                    const runtime::CallSite& where = runtime::CallSite::current());

shell::Flow show_time(shell::Shell& shell, const runtime::Text& argument);
shell::Flow show_date(shell::Shell& shell, const runtime::Text& argument);
shell::Flow clear_screen(shell::Shell& shell, const runtime::Text& argument);
shell::Flow set_time(shell::Shell& shell, const runtime::Text& argument);
shell::Flow set_date(shell::Shell& shell, const runtime::Text& argument);

}  // namespace ondrel::commands
