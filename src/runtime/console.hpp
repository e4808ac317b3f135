// The console: the shell's only window on the user. Text goes into the screen grid cell by
// cell (no code is interpreted), inside the text window of rows 1..H-1; row H is touched only
// by a clear. The console keeps its own cursor, with column 0 on row H-1 meaning "pending
// scroll", and moves the hardware cursor to match after every operation. Keys come from the
// BIOS keyboard service through the line editor.
#pragma once

#include <cstdint>

#include "platform/video.hpp"
#include "runtime/text.hpp"

namespace ondrel::platform {
class Keyboard;
}

namespace ondrel::runtime {

class Console {
  public:
    Console(platform::Video& video, platform::Keyboard& keyboard);

    // Start-up: reads the cursor from the screen; a cursor on row H first gets a line end.
    void start();

    int width() const;
    int height() const;
    // The console's cursor; column 0 on row height()-1 is pending scroll.
    platform::Position cursor() const { return cursor_; }
    // Column counted from 1 as the listing's column test sees it (0 in pending scroll).
    int column() const { return cursor_.column; }
    std::uint8_t attribute() const { return attribute_; }

    platform::Video& video() { return video_; }
    platform::Keyboard& keyboard() { return keyboard_; }

    // The low-level steps every operation is made of; public for the line editor, the devices
    // and the directory listing, which write without the fit rule.
    void write_code(std::uint8_t code, bool more_follow);
    void write_codes(const Text& text);  // no fit rule
    void scroll_window();
    void sync_hardware_cursor();
    // The line editor's erase: one cell back (from column 1 to the last column of the row
    // above, never before row 1, column 1), a blank stored there, the cursor left on it.
    void erase_previous_cell();
    void line_end();
    void clear();
    bool pending_scroll() const { return cursor_.column == 0; }
    // Output that went through the BIOS teletype (the CONS: device, DOS's CON) moved the
    // hardware cursor; the console goes on from there so that output is not written over.
    void adopt_hardware_cursor();

  private:
    // Stores one code at the cursor and advances; no hardware cursor, no change notice.
    void put_code(std::uint8_t code, bool more_follow);
    void take_hardware_cursor();

    platform::Video& video_;
    platform::Keyboard& keyboard_;
    platform::Position cursor_;
    std::uint8_t attribute_ = 0x07;
};

// A text item, with the fit rule.
void console_write_text(Console& console, const Text& text);
void console_move_to_column(Console& console, int column);
void console_line_end(Console& console);
void console_clear(Console& console);

}  // namespace ondrel::runtime
