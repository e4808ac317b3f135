// The clock and screen commands: "time" and "date" show the clock texts, "cls" clears the
// screen, "time=" and "date=" set the clock.
#pragma once

#include "runtime/text.hpp"
#include "shell/shell.hpp"

namespace ondrel::commands {

shell::Flow show_time(shell::Shell& shell, const runtime::Text& argument);
shell::Flow show_date(shell::Shell& shell, const runtime::Text& argument);
shell::Flow clear_screen(shell::Shell& shell, const runtime::Text& argument);
shell::Flow set_time(shell::Shell& shell, const runtime::Text& argument);
shell::Flow set_date(shell::Shell& shell, const runtime::Text& argument);

}  // namespace ondrel::commands
