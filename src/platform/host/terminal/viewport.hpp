// The part of the screen a terminal smaller than the screen shows: as many rows and columns
// as fit, with the terminal's last row kept for a notice of the size needed, placed so that
// it holds the cursor and moved only as far as the cursor makes it; back at column 1 whenever
// the cursor fits there, so that a long row once shown does not leave the clock cut.
//
// The screen's last row is outside the text window and printing never writes it: while it
// is blank and the cursor is not on it, the screen needs one row less, so the most common
// terminal, 80 x 24, shows rows 1 to 24 whole with no notice. Pure rules over sizes;
// coordinates are 1-based, in the screen's cells.
#pragma once

#include <string>

#include "platform/video.hpp"

namespace ondrel::platform::terminal {

struct Viewport {
    int top = 1;   // the screen row shown on the terminal's first row
    int left = 1;  // the screen column shown in the terminal's first column
    int rows = 0;
    int columns = 0;
    bool notice = false;  // the terminal's last row says which size is needed
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

// The view of a screen of screen_columns x screen_rows on a terminal of terminal_columns x
// terminal_rows, moved from `before` (same sizes) as little as keeps the cursor in it.
// last_row_blank: nothing shows in the screen's last row.
Viewport follow_cursor(const Viewport& before, Position cursor, int screen_rows, int screen_columns,
                       int terminal_rows, int terminal_columns, bool last_row_blank);

// The notice for the terminal's last row, at most `room` characters of ASCII.
std::string size_notice(int screen_rows, int screen_columns, int terminal_rows,
                        int terminal_columns, int room);

}  // namespace ondrel::platform::terminal
