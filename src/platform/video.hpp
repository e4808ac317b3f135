// The PC text screen as the BIOS sees it: a grid of cells (code page 437 code + attribute),
// rows and columns counted from 1, and the hardware cursor. The grid is plain data with no I/O;
// a terminal renderer (host) or a test reads it back. Writers are the console of the run-time
// layer, the BIOS teletype service and the child-process console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace ondrel::platform {

struct Cell {
    std::uint8_t code = 0x20;
    std::uint8_t attribute = 0x07;
    friend bool operator==(const Cell&, const Cell&) = default;
};

static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>,
              "a cell is its code byte and its attribute byte");

// Writes count codes into cells, each with the one attribute.
void put_codes(Cell* cells, const char* codes, std::size_t count, std::uint8_t attribute);

// A screen position, 1-based. The console also uses column 0 on the last window row to mean
// "pending scroll"; the hardware cursor never holds column 0.
struct Position {
    int row = 1;
    int column = 1;
    friend bool operator==(const Position&, const Position&) = default;
};

// Told of every row that leaves the screen (scrolled out of a window, or cleared), in order.
// The headless front end writes them to its transcript.
class RowObserver {
  public:
    virtual ~RowObserver() = default;
    virtual void row_leaving(std::span<const Cell> row) = 0;
};

class CellGrid {
  public:
    CellGrid(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    Cell& at(int row, int column) { return cells_[index(row, column)]; }
    const Cell& at(int row, int column) const { return cells_[index(row, column)]; }
    std::span<const Cell> row(int row) const;

    // Rows top..bottom move up one row; row bottom is filled with blanks in the attribute.
    // Row top is reported as leaving. A scroll of rows 1..height-1 is counted for the renderer,
    // which repeats it with the terminal's own scrolling.
    void scroll_up(int top, int bottom, std::uint8_t attribute);
    // Rows first..last are filled with blanks; rows down to the last one not blank are
    // reported as leaving first.
    void clear_rows(int first, int last, std::uint8_t attribute);

    Position cursor() const { return cursor_; }
    void set_cursor(Position position) { cursor_ = position; }
    bool cursor_visible() const { return cursor_visible_; }
    void set_cursor_visible(bool visible) { cursor_visible_ = visible; }

    // Scrolls of the text window (rows 1..height-1) since the renderer last took them.
    int take_window_scrolls();

    void set_row_observer(RowObserver* observer) { observer_ = observer; }

    // The row as text: each code as one byte, trailing blanks (and code 0) kept.
    std::string row_codes(int row) const;

  private:
    std::size_t index(int row, int column) const {
        return row_start_[static_cast<std::size_t>(row - 1)] + static_cast<std::size_t>(column - 1);
    }

    int width_;
    int height_;
    std::vector<Cell> cells_;
    // Where each row's cells begin in cells_: a scroll moves these, not the cells.
    std::vector<std::size_t> row_start_;
    Position cursor_;
    bool cursor_visible_ = true;
    int window_scrolls_ = 0;
    RowObserver* observer_ = nullptr;
};

// The video part of the machine: the grid of the current mode and two hooks by which the
// layers above tell a terminal when to show it. The test machine uses this class as it is.
class Video {
  public:
    Video(int width, int height) : grid_(width, height) {}
    virtual ~Video() = default;
    Video(const Video&) = delete;
    Video& operator=(const Video&) = delete;

    CellGrid& grid() { return grid_; }
    const CellGrid& grid() const { return grid_; }

    // The grid changed; a terminal shows it at a bounded rate.
    virtual void changed() {}
    // The program is about to wait (for a key, for a child); a terminal shows the grid now.
    virtual void show_now() {}

  private:
    CellGrid grid_;
};

}  // namespace ondrel::platform
