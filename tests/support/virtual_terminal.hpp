// A terminal emulator in memory (libvterm) for tests of what the program sends to a terminal:
// feed it bytes, then read back the cells, their colours, the cursor, and the sequences the
// emulator did not know. Rows and columns are 1-based.
#pragma once

#include <string>
#include <string_view>

#include "platform/video.hpp"

struct VTerm;
struct VTermScreen;

namespace ondrel::testing {

class VirtualTerminal {
  public:
    VirtualTerminal(int rows, int columns);
    ~VirtualTerminal();
    VirtualTerminal(const VirtualTerminal&) = delete;
    VirtualTerminal& operator=(const VirtualTerminal&) = delete;

    void feed(std::string_view bytes);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    // The first character of a cell (a blank cell reads as U+0020).
    char32_t glyph(int row, int column) const;
    // The row as UTF-8, trailing blanks removed.
    std::string row_text(int row) const;

    // Colours are ANSI indexes 0-15, or -1 for the terminal's default.
    struct Pen {
        int foreground = -1;
        int background = -1;
        bool bold = false;
        bool blink = false;
        bool reverse = false;
        friend bool operator==(const Pen&, const Pen&) = default;
    };
    Pen pen(int row, int column) const;

    platform::Position cursor() const;
    bool cursor_visible() const { return events_.cursor_visible; }
    // Control codes and sequences the emulator did not act on.
    int unrecognised() const { return events_.unrecognised; }
    // Rows that scrolled off the top of the whole screen into the scrollback.
    int scrolled_off() const { return events_.scrolled_off; }

    // What the emulator's callbacks record.
    struct Events {
        bool cursor_visible = true;
        int unrecognised = 0;
        int scrolled_off = 0;
    };

  private:
    VTerm* vterm_;
    VTermScreen* screen_;
    int rows_;
    int columns_;
    Events events_;
};

}  // namespace ondrel::testing
