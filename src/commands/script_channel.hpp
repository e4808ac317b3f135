// The script and channel commands: "do" runs a script file line by line from channel 8, and
// "fopen,r" opens a file for reading on the lowest free channel and leaves it open to the end.
#pragma once

#include "runtime/text.hpp"
#include "shell/shell.hpp"

namespace ondrel::commands {

shell::Flow run_script(shell::Shell& shell, const runtime::Text& argument);
shell::Flow open_on_free_channel(shell::Shell& shell, const runtime::Text& argument);

}  // namespace ondrel::commands
