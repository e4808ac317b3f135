// The dispatcher: one pass of the keyword chain over command_line. Every row is tested on every
// line, so one line can run several commands, each to its end before the next test is made.
#pragma once

#include <span>

#include "shell/command_table.hpp"
#include "shell/shell.hpp"

namespace ondrel::shell {

// Runs the pass over the given rows; the flow that ends it (next_test when it ran to its end).
Flow dispatch(Shell& shell, std::span<const CommandRow> rows);
// The pass over the program's own table.
Flow dispatch(Shell& shell);

}  // namespace ondrel::shell
