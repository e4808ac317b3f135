// The echo and input commands: "display" and "put" show their argument as one text item and
// end the line, "get" reads one field into the scratch text, and ";" is a comment line.
#pragma once

#include "runtime/text.hpp"
#include "shell/shell.hpp"

namespace ondrel::commands {

shell::Flow display_text(shell::Shell& shell, const runtime::Text& argument);
shell::Flow get_input(shell::Shell& shell, const runtime::Text& argument);
shell::Flow comment_line(shell::Shell& shell, const runtime::Text& argument);

}  // namespace ondrel::commands
