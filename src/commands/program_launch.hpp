// The program launch commands: "execute" and "open" run their argument through the command
// interpreter (or the interpreter itself, interactively, for an empty argument) and start over
// from the banner; "run" does the same and goes on with the rest of the chain. The child's
// exit status is not looked at; channels and variables are left as they are.
#pragma once

#include "runtime/text.hpp"
#include "shell/shell.hpp"

namespace ondrel::commands {

// "execute" and "open".
shell::Flow execute_program(shell::Shell& shell, const runtime::Text& argument);
// "run".
shell::Flow run_program(shell::Shell& shell, const runtime::Text& argument);

}  // namespace ondrel::commands
