// The file properties command, tested at two places of the chain: the first report gives the
// name and the 32-bit size, the second the name, the size held in a 16-bit integer and the
// attribute line. Both open the file in Update mode, which creates a missing file.
#pragma once

#include "runtime/text.hpp"
#include "shell/shell.hpp"

namespace ondrel::commands {

shell::Flow properties_first_report(shell::Shell& shell, const runtime::Text& argument);
shell::Flow properties_second_report(shell::Shell& shell, const runtime::Text& argument);

}  // namespace ondrel::commands
