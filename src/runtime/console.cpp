// The console's output side: character writing with pending scroll, the scroll of the text
// window (rows 1..H-1; row H is left alone), the fit rule of text items, line end, move to a
// column and clear. Every operation stores straight into the grid, then moves the hardware
// cursor and tells the video once; no operation copies the grid.
#include "runtime/console.hpp"

#include <algorithm>

#include "platform/keyboard.hpp"
#include "runtime/machine_parts.hpp"

namespace ondrel::runtime {

Console::Console(platform::Video& video, platform::Keyboard& keyboard)
    : video_(video), keyboard_(keyboard) {}

int Console::width() const {
    return video_.grid().width();
}

int Console::height() const {
    return video_.grid().height();
}

void console_start(Console& console) {
    console.take_hardware_cursor();
    console_sync_hardware_cursor(console);
    console.video_.changed();
}

void Console::take_hardware_cursor() {
    platform::Position hardware = video_.grid().cursor();
    int column = hardware.column;
    if (column < 1 || column > width()) {
        column = 1;
    }
    int row = hardware.row < 1 ? 1 : hardware.row;
    cursor_ = {row, column};
    // The console never prints on row H: a cursor found there gets a line end, which scrolls
    // the window and leaves the cursor on row H-1.
    if (row >= height()) {
        scroll_window();
    }
}

void console_adopt_hardware_cursor(Console& console) {
    console.take_hardware_cursor();
    console_sync_hardware_cursor(console);
    console.video_.changed();  // the window may have scrolled for a cursor left on the last row
}

void Console::put_code(std::uint8_t code, bool more_follow) {
    if (pending_scroll()) {
        scroll_window();
    }
    video_.grid().at(cursor_.row, cursor_.column) = platform::Cell{code, attribute_};
    if (++cursor_.column <= width()) {
        return;
    }
    cursor_.column = 1;
    if (++cursor_.row < height()) {
        return;
    }
    // Past the last column of the bottom window row. The screen only moves when something
    // more is written: within a text at once, after its last character not before the next.
    cursor_.row = height() - 1;
    if (more_follow) {
        scroll_window();
    } else {
        cursor_.column = 0;
    }
}

void console_write_code(Console& console, std::uint8_t code, bool more_follow) {
    console.put_code(code, more_follow);
    console_sync_hardware_cursor(console);
    console.video_.changed();
}

void console_write_codes(Console& console, std::string_view text) {
    if (text.empty()) {
        return;
    }
    // The text goes in by runs of what still fits on the cursor's row; only the last code of
    // a run can end the row, and it does so as put_code would.
    const std::size_t size = text.size();
    platform::Position& cursor = console.cursor_;
    std::size_t i = 0;
    while (i < size) {
        if (console.pending_scroll()) {
            console.scroll_window();
        }
        const auto room = static_cast<std::size_t>(console.width() - cursor.column);
        const std::size_t run = std::min(room, size - i - 1);
        platform::put_codes(&console.video_.grid().at(cursor.row, cursor.column), text.data() + i,
                            run, console.attribute_);
        cursor.column += static_cast<int>(run);
        i += run;
        console.put_code(static_cast<std::uint8_t>(text[i]), i + 1 < size);
        ++i;
    }
    console_sync_hardware_cursor(console);
    console.video_.changed();
}

void Console::scroll_window() {
    video_.grid().scroll_up(1, height() - 1, attribute_);
    cursor_ = {height() - 1, 1};
}

void console_sync_hardware_cursor(Console& console) {
    // Pending scroll has no cell of its own; the hardware cursor stays on the last cell written.
    platform::Position shown = console.pending_scroll()
                                   ? platform::Position{console.height() - 1, console.width()}
                                   : console.cursor_;
    console.video_.grid().set_cursor(shown);
}

void console_show_now(Console& console) {
    console_sync_hardware_cursor(console);
    console_video(console).show_now();
}

void console_end_pending_scroll(Console& console) {
    if (console.pending_scroll()) {
        console.scroll_window();
    }
}

void console_erase_previous_cell(Console& console) {
    platform::Position& cursor = console.cursor_;
    if (console.pending_scroll()) {
        cursor = {console.height() - 1, console.width()};
    } else if (cursor.column > 1) {
        --cursor.column;
    } else if (cursor.row > 1) {
        cursor = {cursor.row - 1, console.width()};
    }
    console.video_.grid().at(cursor.row, cursor.column) = platform::Cell{0x20, console.attribute_};
    console_sync_hardware_cursor(console);
    console.video_.changed();
}

void console_line_end(Console& console) {
    // In pending scroll the window scrolls first, so a row filled to its last column and then
    // ended leaves one empty row below it.
    console_end_pending_scroll(console);
    if (console.cursor_.row + 1 >= console.height()) {
        console.scroll_window();
    } else {
        console.cursor_ = {console.cursor_.row + 1, 1};
    }
    console_sync_hardware_cursor(console);
    console.video_.changed();
}

void console_clear(Console& console) {
    console.video_.grid().clear_rows(1, console.height(), console.attribute_);
    console.cursor_ = {1, 1};
    console_sync_hardware_cursor(console);
    console.video_.changed();
}

void console_write_text(Console& console, const Text& text) {
    // Pending scroll counts as column 0.
    const int length = static_cast<int>(text.size());
    if (length > 0 && length <= console.width() &&
        console.column() + length - 1 > console.width()) {
        console_line_end(console);
    }
    console_write_codes(console, text);
}

void console_move_to_column(Console& console, int column) {
    int offset = column - 1;
    if (offset < 0 || offset > 255) {
        offset = 0;
    }
    const int target = offset % console.width() + 1;
    if (target < console.column()) {
        console_line_end(console);
    }
    // Pending scroll is the start of the next row: the first blank scrolls and lands in column 1.
    const int from = console.pending_scroll() ? 1 : console.column();
    if (target > from) {
        console_write_codes(console, Text(static_cast<std::size_t>(target - from), ' '));
    }
}

}  // namespace ondrel::runtime
