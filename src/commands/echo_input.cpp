// "display" and "put" differ only in the column their argument starts at (the table's data);
// both write it as it stands, so control codes show as glyphs.
#include "commands/echo_input.hpp"

#include "runtime/console.hpp"
#include "runtime/line_editor.hpp"

namespace ondrel::commands {

shell::Flow display_text(shell::Shell& shell, const runtime::Text& argument) {
    runtime::console_write_text(shell.runtime.console, argument);
    runtime::console_line_end(shell.runtime.console);
    return shell::Flow::next_test;
}

shell::Flow get_input(shell::Shell& shell, const runtime::Text& argument) {
    // The argument is kept only until the entry replaces it; nothing reads the scratch text.
    shell.state.scratch_text = argument;
    shell.state.scratch_text = runtime::console_read_field(shell.runtime.console, runtime::Text());
    return shell::Flow::next_test;
}

shell::Flow comment_line(shell::Shell&, const runtime::Text&) {
    return shell::Flow::next_test;
}

}  // namespace ondrel::commands
