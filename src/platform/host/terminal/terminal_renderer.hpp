// The terminal renderer: brings a terminal from what it shows to what the cell grid holds, by
// sending only the differences. It keeps a copy of the cells the terminal shows and remembers
// the terminal's cursor, attribute, scrolling region and cursor visibility, so that no sequence
// is sent that would change nothing. Scrolls of the text window (rows 1..H-1) are repeated
// by the terminal's own scrolling: of the whole screen while nothing shows below the window
// (the rows that leave go into the terminal's scrollback, as any program's lines do), else of
// a scrolling region of the window's rows; everything else is a plain repaint of the cells
// that differ. It works on bytes only: the caller writes them to the terminal.
//
// Coordinates are 1-based; the screen is drawn at the terminal's top-left corner. A terminal
// smaller than the grid shows the part of it that holds the cursor (see viewport.hpp), with a
// notice of the size needed in its last row; the renderer's own coordinates (the copy of
// what the terminal shows, its cursor) are the terminal's. The drawing stays on the
// terminal's main screen. Attribute 07h (light grey on black, the shell's own) is drawn in the
// terminal's default colours; every other attribute in the 16 PC colours.
//
// No mode is left changed between renders that a dropped link would leave on the user's
// terminal: line wrap stays on (the bottom-right cell is written by inserting it into place),
// the scrolling region is put back right after each scroll, and each render ends in the plain
// attribute. Only the cursor's visibility follows the screen (a program shown on it may hide
// the cursor, as it would on the terminal itself).
#pragma once

#include <string>
#include <vector>

#include "platform/host/terminal/viewport.hpp"
#include "platform/video.hpp"

namespace ondrel::platform::terminal {

// What the terminal can do; the defaults are those of every ECMA-48 / xterm-like terminal.
struct TerminalFeatures {
    bool scroll_region = true;   // DECSTBM
    bool scroll_up_many = true;  // SU (CSI n S); without it, line feeds at the region's foot
    bool colours = true;         // the eight ANSI colours
    bool bright_colours = true;  // SGR 90-97 for the bright foregrounds; else bold
    bool insert_cells = true;    // ICH (CSI n @)
    // A glyph in the last column leaves the cursor in its row, its wrap pending until the next
    // glyph (xenl), or the terminal does not wrap at all; else it has wrapped at once.
    bool last_column_keeps_row = true;
};

class TerminalRenderer {
  public:
    explicit TerminalRenderer(TerminalFeatures features = {});

    // The terminal's size. A change of size forgets what the terminal shows.
    void set_terminal_size(int rows, int columns);
    int terminal_rows() const { return terminal_rows_; }
    int terminal_columns() const { return terminal_columns_; }

    // What the terminal shows is unknown (a resize, or something else wrote to it): the next
    // render clears the terminal and paints every cell.
    void invalidate();

    // Appends to out the bytes that make the terminal show the grid, cursor included. Takes
    // the grid's count of window scrolls.
    void render(CellGrid& grid, std::string& out);

    // Appends the bytes that hand the terminal back: plain attribute, whole-screen scrolling,
    // cursor visible, and the cursor at the start of the row below the last row
    // that shows anything, so that the host's prompt continues under the last screen.
    void finish(std::string& out);

    // The terminal row (1-based) on which finish leaves the cursor; rows beyond the terminal's
    // last row mean "below it, after one line feed".
    int end_row() const;

    // The part of the screen the terminal shows (all of it when the terminal is large enough).
    const Viewport& viewport() const { return view_; }

  private:
    enum class Region : unsigned char { unknown, whole, window };
    enum class Visibility : unsigned char { unknown, shown, hidden };

    void start_over(CellGrid& grid, std::string& out);
    void scroll_window(int count, std::string& out);
    bool blank_below_window() const;
    void draw_row(const CellGrid& grid, int row, std::string& out);
    void place_cursor(const CellGrid& grid, std::string& out);
    void move_to(int row, int column, std::string& out);
    void set_attribute(std::uint8_t attribute, std::string& out);
    void set_region(Region region, std::string& out);
    void put_glyph(const Cell& cell, std::string& out);
    void put_last_cell(const CellGrid& grid, int row, int column, std::string& out);
    void draw_notice(std::string& out);
    const Cell& view_cell(const CellGrid& grid, int row, int column) const;
    int last_row() const;
    int last_column() const;

    Cell& shown(int row, int column) {
        return shown_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
                      static_cast<std::size_t>(column - 1)];
    }
    const Cell& shown(int row, int column) const {
        return shown_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
                      static_cast<std::size_t>(column - 1)];
    }

    TerminalFeatures features_;
    int terminal_rows_ = 0;
    int terminal_columns_ = 0;
    bool started_ = false;  // the terminal was taken over once (first paint)
    bool valid_ = false;    // shown_ is what the terminal shows
    int width_ = 0;
    int height_ = 0;
    Viewport view_;
    int visible_rows_ = 0;
    int visible_columns_ = 0;
    bool notice_drawn_ = false;
    std::vector<Cell> shown_;
    bool cursor_known_ = false;
    bool cursor_past_end_ = false;  // in the last column with its wrap maybe pending
    int cursor_row_ = 1;
    int cursor_column_ = 1;
    bool attribute_known_ = false;
    std::uint8_t attribute_ = 0x07;
    Region region_ = Region::unknown;
    Visibility visibility_ = Visibility::unknown;
};

}  // namespace ondrel::platform::terminal
