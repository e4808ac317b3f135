// The console's output side: character writing with pending scroll, the scroll of the text
// window (rows 1..H-1; row H is left alone), the fit rule of text items, line end, move to a
// column and clear. Every operation stores straight into the grid, then moves the hardware
// cursor and tells the video once; no operation copies the grid.
#include "runtime/console.hpp"

#include <algorithm>

#include "platform/keyboard.hpp"

namespace ondrel::runtime {

Console::Console(platform::Video& video, platform::Keyboard& keyboard)
    : video_(video), keyboard_(keyboard) {}

int Console::width() const {
    return video_.grid().width();
}

int Console::height() const {
    return video_.grid().height();
}

void Console::start() {
    take_hardware_cursor();
    sync_hardware_cursor();
    video_.changed();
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

void Console::adopt_hardware_cursor() {
    take_hardware_cursor();
    sync_hardware_cursor();
    video_.changed();  // the window may have scrolled for a cursor left on the last row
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

void Console::write_code(std::uint8_t code, bool more_follow) {
    put_code(code, more_follow);
    sync_hardware_cursor();
    video_.changed();
}

void Console::write_codes(const Text& text) {
    if (text.empty()) {
        return;
    }
    // The text goes in by runs of what still fits on the cursor's row; only the last code of
    // a run can end the row, and it does so as put_code would.
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        if (pending_scroll()) {
            scroll_window();
        }
        const auto room = static_cast<std::size_t>(width() - cursor_.column);
        const std::size_t run = std::min(room, size - i - 1);
        platform::Cell* cell = &video_.grid().at(cursor_.row, cursor_.column);
        for (std::size_t k = 0; k < run; ++k) {
            cell[k] = platform::Cell{static_cast<std::uint8_t>(text[i + k]), attribute_};
        }
        cursor_.column += static_cast<int>(run);
        i += run;
        put_code(static_cast<std::uint8_t>(text[i]), i + 1 < size);
        ++i;
    }
    sync_hardware_cursor();
    video_.changed();
}

void Console::scroll_window() {
    video_.grid().scroll_up(1, height() - 1, attribute_);
    cursor_ = {height() - 1, 1};
}

void Console::sync_hardware_cursor() {
    // Pending scroll has no cell of its own; the hardware cursor stays on the last cell written.
    platform::Position shown =
        pending_scroll() ? platform::Position{height() - 1, width()} : cursor_;
    video_.grid().set_cursor(shown);
}

void Console::erase_previous_cell() {
    if (pending_scroll()) {
        cursor_ = {height() - 1, width()};
    } else if (cursor_.column > 1) {
        --cursor_.column;
    } else if (cursor_.row > 1) {
        cursor_ = {cursor_.row - 1, width()};
    }
    video_.grid().at(cursor_.row, cursor_.column) = platform::Cell{0x20, attribute_};
    sync_hardware_cursor();
    video_.changed();
}

void Console::line_end() {
    // In pending scroll the window scrolls first, so a row filled to its last column and then
    // ended leaves one empty row below it.
    if (pending_scroll()) {
        scroll_window();
    }
    if (cursor_.row + 1 >= height()) {
        scroll_window();
    } else {
        cursor_ = {cursor_.row + 1, 1};
    }
    sync_hardware_cursor();
    video_.changed();
}

void Console::clear() {
    // Rows 1..H-1 and then row H, the only operation that touches it.
    video_.grid().clear_rows(1, height(), attribute_);
    cursor_ = {1, 1};
    sync_hardware_cursor();
    video_.changed();
}

void console_write_text(Console& console, const Text& text) {
    // Fit rule: an item that would cross the right edge but fits on a row starts on a fresh
    // one; a longer item starts where it is and wraps. Pending scroll counts as column 0.
    const int length = static_cast<int>(text.size());
    if (length > 0 && length <= console.width() &&
        console.column() + length - 1 > console.width()) {
        console_line_end(console);
    }
    console.write_codes(text);
}

void console_line_end(Console& console) {
    console.line_end();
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
        console.write_codes(Text(static_cast<std::size_t>(target - from), ' '));
    }
}

void console_clear(Console& console) {
    console.clear();
}

}  // namespace ondrel::runtime
