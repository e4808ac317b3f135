// The console: the shell's only window on the user. Text goes into the screen grid cell by
// cell (no code is interpreted), inside the text window of rows 1..H-1; row H is touched only
// by a clear. The console keeps its own cursor, with column 0 on row H-1 meaning "pending
// scroll", and moves the hardware cursor to match after every operation. Keys come from the
// BIOS keyboard service through the line editor.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/video.hpp"
#include "runtime/text.hpp"

namespace ondrel::platform {
class Keyboard;
}

namespace ondrel::runtime {

// The console's state: the grid it writes into, the keyboard, its own cursor and the text
// attribute. It is changed only by the console operations below, which are its whole API.
class Console {
  public:
    Console(platform::Video& video, platform::Keyboard& keyboard);

    int width() const;
    int height() const;
    // The console's cursor; column 0 on row height()-1 is pending scroll.
    platform::Position cursor() const { return cursor_; }
    // Column counted from 1 as the listing's column test sees it (0 in pending scroll).
    int column() const { return cursor_.column; }
    bool pending_scroll() const { return cursor_.column == 0; }
    std::uint8_t attribute() const { return attribute_; }

  private:
    // The machine parts the console draws on and reads from, for the run-time services that
    // drive them (machine_parts.hpp): a command never reaches the grid or the keyboard.
    friend platform::Video& console_video(Console& console);
    friend platform::Keyboard& console_keyboard(Console& console);
    friend void console_start(Console& console);
    friend void console_write_code(Console& console, std::uint8_t code, bool more_follow);
    friend void console_write_codes(Console& console, std::string_view text);
    friend void console_line_end(Console& console);
    friend void console_clear(Console& console);
    friend void console_erase_previous_cell(Console& console);
    friend void console_end_pending_scroll(Console& console);
    friend void console_sync_hardware_cursor(Console& console);
    friend void console_adopt_hardware_cursor(Console& console);

    // Stores one code at the cursor and advances; no hardware cursor, no change notice.
    void put_code(std::uint8_t code, bool more_follow);
    void scroll_window();
    void take_hardware_cursor();

    platform::Video& video_;
    platform::Keyboard& keyboard_;
    platform::Position cursor_;
    std::uint8_t attribute_ = 0x07;
};

// Start-up: reads the cursor from the screen; a cursor on row H first gets a line end.
void console_start(Console& console);

// A text item, with the fit rule: an item that would cross the right edge but fits on a row
// starts on a fresh one; a longer item starts where it is and wraps.
void console_write_text(Console& console, const Text& text);
// Codes as they are, without the fit rule (a prompt, a cell of the directory listing).
void console_write_codes(Console& console, std::string_view text);
// One code; more_follow says whether a code of the same text comes after it.
void console_write_code(Console& console, std::uint8_t code, bool more_follow);
void console_line_end(Console& console);
void console_move_to_column(Console& console, int column);
// Rows 1..H-1 and then row H, the only operation that touches it; the cursor at row 1, column 1.
void console_clear(Console& console);
// The line editor's erase: one cell back (from column 1 to the last column of the row above,
// never before row 1, column 1), a blank stored there, the cursor left on it.
void console_erase_previous_cell(Console& console);
// A pending scroll is made now (before a program writes at the cursor).
void console_end_pending_scroll(Console& console);

// The hardware cursor put where the console's cursor is.
void console_sync_hardware_cursor(Console& console);
// Output that went through the BIOS teletype (the CONS: device, DOS's CON, a program) moved
// the hardware cursor; the console goes on from there so that output is not written over.
void console_adopt_hardware_cursor(Console& console);
// The hardware cursor in place and the screen shown now (before a wait, at the end).
void console_show_now(Console& console);

}  // namespace ondrel::runtime
