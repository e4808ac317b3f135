// The clock and screen commands, over the run-time clock and console services.
#include "commands/clock_screen.hpp"

#include "runtime/clock_setting.hpp"
#include "runtime/clock_text.hpp"
#include "runtime/console.hpp"

namespace ondrel::commands {

// The argument is unnamed because text after the keyword has no effect. Returning next_test lets
// the chain go on testing the same line.
shell::Flow show_time(shell::Shell& shell, const runtime::Text&) {
    runtime::Console& console = shell.runtime.console;
    runtime::console_write_text(console, runtime::clock_time_text(shell.runtime));
    runtime::console_line_end(console);
    return shell::Flow::next_test;
}

shell::Flow show_date(shell::Shell& shell, const runtime::Text&) {
    runtime::Console& console = shell.runtime.console;
    runtime::console_write_text(console, runtime::clock_date_text(shell.runtime));
    runtime::console_line_end(console);
    return shell::Flow::next_test;
}

// Only the clear itself is done; no line end follows, unlike in the two show commands.
shell::Flow clear_screen(shell::Shell& shell, const runtime::Text&) {
    runtime::console_clear(shell.runtime.console);
    return shell::Flow::next_test;
}

// The text is passed on as typed, with no check here. The place identifies this call in an error
// report.
shell::Flow set_time(shell::Shell& shell, const runtime::Text& argument) {
    runtime::set_clock_time(shell.runtime, argument, runtime::Place::time_setting);
    return shell::Flow::next_test;
}

// Works as set_time does, with its own place so that the two stay distinguishable.
shell::Flow set_date(shell::Shell& shell, const runtime::Text& argument) {
    runtime::set_clock_date(shell.runtime, argument, runtime::Place::date_setting);
    return shell::Flow::next_test;
}

}  // namespace ondrel::commands
