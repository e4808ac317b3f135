// Row 1 empty, the title rows 2 to 4 from column 4, row 5 empty; the prompt follows on row 6.
#include "shell/banner.hpp"

namespace ondrel::shell {

void write_banner(runtime::Console& console) {
    runtime::console_clear(console);
    runtime::console_line_end(console);
    runtime::console_move_to_column(console, 4);
    // Code 1 is the smiling face of the PC character set; it has no control meaning.
    runtime::console_write_text(console, runtime::Text(1, '\x01'));
    runtime::console_write_text(console, " Tavrimo Ondrel 1.00");
    runtime::console_line_end(console);
    runtime::console_move_to_column(console, 4);
    runtime::console_write_text(console, "By the Ondrel developers");
    runtime::console_line_end(console);
    runtime::console_move_to_column(console, 4);
    runtime::console_write_text(console, "Free to copy and share");
    runtime::console_line_end(console);
    runtime::console_line_end(console);
}

}  // namespace ondrel::shell
