// The terminal renderer: diff of the grid against the copy of what the terminal shows, the
// window scroll through the terminal's own scrolling (of the whole screen, or of a region),
// cursor moves chosen by their cost in bytes, and the PC attribute byte as SGR. Every
// sequence sent is ECMA-48 / xterm and is named where it is made. Screen content only ever
// reaches the terminal as the UTF-8 of its code page 437 glyph, which is never a control byte.
#include "platform/host/terminal/terminal_renderer.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "platform/code_page_437.hpp"
#include "platform/host/terminal/row_moves.hpp"
#include "platform/host/terminal/terminal_sequences.hpp"

namespace ondrel::platform::terminal {

namespace {

constexpr std::uint8_t plain_attribute = 0x07;
constexpr Cell blank_cell{0x20, plain_attribute};
constexpr std::uint8_t notice_attribute = 0x70;  // black on light grey
// A CUP costs at least three bytes and mostly five or more: more LFs are never cheaper.
constexpr int most_line_feeds = 4;

// A cell that shows as an empty cell in the terminal's default colours.
bool looks_blank(const Cell& cell) {
    return (cell.code == 0x20 || cell.code == 0x00) && cell.attribute == plain_attribute;
}

}  // namespace

TerminalRenderer::TerminalRenderer(TerminalFeatures features) : features_(features) {}

void TerminalRenderer::set_terminal_size(int rows, int columns) {
    if (rows != terminal_rows_ || columns != terminal_columns_) {
        terminal_rows_ = rows;
        terminal_columns_ = columns;
        valid_ = false;
    }
}

void TerminalRenderer::invalidate() {
    valid_ = false;
}

void TerminalRenderer::start_over(CellGrid& grid, std::string& out) {
    width_ = grid.width();
    height_ = grid.height();
    int rows = last_row();
    visible_rows_ = view_.rows;
    visible_columns_ = view_.columns;
    notice_drawn_ = false;
    shown_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), blank_cell);
    attribute_known_ = false;
    set_attribute(plain_attribute, out);
    region_ = Region::unknown;
    set_region(Region::whole, out);
    if (!started_) {
        // The host's screen goes up into the terminal's scrollback instead of being erased.
        move_to(rows, 1, out);
        out.append(static_cast<std::size_t>(rows), '\n');  // LF at the foot scrolls
        started_ = true;
    } else {
        out += "\x1b[H\x1b[2J";  // CUP home, ED 2: erase the whole display
        cursor_known_ = true;
        cursor_past_end_ = false;
        cursor_row_ = 1;
        cursor_column_ = 1;
    }
    grid.take_window_scrolls();
    valid_ = true;
}

void TerminalRenderer::render(CellGrid& grid, std::string& out) {
    const bool same_screen = grid.width() == width_ && grid.height() == height_;
    // A terminal smaller than the screen shows the part that holds the cursor; when that part
    // moves, the terminal is drawn again.
    const std::span<const Cell> last = grid.row(grid.height());
    Viewport view = follow_cursor(same_screen ? view_ : Viewport{}, grid.cursor(), grid.height(),
                                  grid.width(), terminal_rows_ > 0 ? terminal_rows_ : grid.height(),
                                  terminal_columns_ > 0 ? terminal_columns_ : grid.width(),
                                  std::all_of(last.begin(), last.end(), looks_blank));
    if (!valid_ || !same_screen || view != view_) {
        view_ = view;
        start_over(grid, out);
    }
    if (int scrolls = grid.take_window_scrolls(); scrolls > 0) {
        scroll_window(scrolls, out);
    }
    for (int row = 1; row <= visible_rows_; ++row) {
        draw_row(grid, row, out);
    }
    if (view_.notice && !notice_drawn_) {
        draw_notice(out);
    }
    // Between renders the terminal is in its own state but for the cursor: a link that drops
    // now leaves no colour behind.
    set_attribute(plain_attribute, out);
    place_cursor(grid, out);
}

void TerminalRenderer::scroll_window(int count, std::string& out) {
    const int window_bottom = height_ - 1;
    // A scroll is only repeated when the whole window is on the terminal; when the window is
    // replaced entirely, the rows are repainted instead.
    if (view_.top != 1 || visible_rows_ < window_bottom || window_bottom < 2 ||
        count >= window_bottom) {
        return;
    }
    // With nothing shown below the window, the whole screen scrolling moves the window just
    // as its own region would, and no region is needed.
    const bool whole_screen = blank_below_window();
    if (!whole_screen && !features_.scroll_region) {
        return;
    }
    // The rows scrolled in take the current background on most terminals: make it the default.
    set_attribute(plain_attribute, out);
    set_region(whole_screen ? Region::whole : Region::window, out);
    const int foot = whole_screen ? last_row() : window_bottom;
    const bool at_foot = cursor_known_ && cursor_row_ == foot;
    if (features_.scroll_up_many && (count > 1 || !at_foot)) {
        append_csi_count(out, count, 'S');  // SU: scroll the region up count rows
    } else {
        if (!at_foot) {
            move_to(foot, cursor_known_ && !cursor_past_end_ ? cursor_column_ : 1, out);
        }
        out.append(static_cast<std::size_t>(count), '\n');  // LF at the region's foot scrolls it
    }
    // The region is put back at once: no session-wide scrolling region outlives the scroll.
    set_region(Region::whole, out);
    auto first = shown_.begin();
    const auto row_cells = static_cast<std::ptrdiff_t>(width_);
    auto window_end = shown_.begin() + static_cast<std::ptrdiff_t>(window_bottom) * row_cells;
    std::move(first + static_cast<std::ptrdiff_t>(count) * row_cells, window_end, first);
    // The rows scrolled in are blank, and so are the rows below the window that the whole
    // screen moved up.
    auto blank_end = whole_screen ? shown_.end() : window_end;
    std::fill(window_end - static_cast<std::ptrdiff_t>(count) * row_cells, blank_end, blank_cell);
}

// The terminal shows the whole screen and nothing below its text window: every row from the
// window's foot to the terminal's last row is blank in the default colours (the rows below
// the screen on a larger terminal are never drawn on).
bool TerminalRenderer::blank_below_window() const {
    if (view_.notice || view_.top != 1 || visible_columns_ < width_) {
        return false;
    }
    // A terminal one row short that leaves the screen's blank last row out: the window's foot
    // is the terminal's last row.
    if (visible_rows_ == height_ - 1) {
        return last_row() == visible_rows_;
    }
    if (visible_rows_ < height_) {
        return false;
    }
    auto below = shown_.begin() + static_cast<std::ptrdiff_t>(height_ - 1) * width_;
    return std::all_of(below, shown_.end(), looks_blank);
}

void TerminalRenderer::draw_row(const CellGrid& grid, int row, std::string& out) {
    // From blank_from on, the row in the grid shows nothing: erasing it is one sequence.
    int blank_from = visible_columns_ + 1;
    while (blank_from > 1 && looks_blank(view_cell(grid, row, blank_from - 1))) {
        --blank_from;
    }
    bool erase_checked = false;
    for (int column = 1; column <= visible_columns_; ++column) {
        const Cell& cell = view_cell(grid, row, column);
        if (cell == shown(row, column)) {
            continue;
        }
        if (column >= blank_from && !erase_checked) {
            erase_checked = true;
            int differing = 0;
            for (int c = column; c <= visible_columns_; ++c) {
                differing += view_cell(grid, row, c) == shown(row, c) ? 0 : 1;
            }
            if (differing > 3) {
                move_to(row, column, out);
                set_attribute(plain_attribute, out);
                out += "\x1b[K";  // EL 0: erase to the end of the line
                for (int c = column; c <= visible_columns_; ++c) {
                    shown(row, c) = view_cell(grid, row, c);
                }
                return;
            }
        }
        if (row == last_row() && column == last_column()) {
            put_last_cell(grid, row, column, out);
            continue;
        }
        move_to(row, column, out);
        set_attribute(cell.attribute, out);
        put_glyph(cell, out);
        shown(row, column) = cell;
        if (++cursor_column_ > last_column()) {
            // After the terminal's last column the cursor either waits there for the next
            // glyph to wrap it, or has wrapped already: the next move says where it goes.
            if (features_.last_column_keeps_row) {
                cursor_column_ = last_column();
                cursor_past_end_ = true;
            } else {
                cursor_known_ = false;
            }
        }
    }
}

// The terminal's bottom-right cell, written without the terminal scrolling and with line
// wrap left on: the glyph is written one column to the left, moved into the last column by
// inserting a blank before it (ICH), and the cell to its left written again. A terminal
// without ICH has its wrap switched off for that one write only.
void TerminalRenderer::put_last_cell(const CellGrid& grid, int row, int column, std::string& out) {
    const Cell& cell = view_cell(grid, row, column);
    if (features_.insert_cells && column > 1) {
        const Cell& before = view_cell(grid, row, column - 1);
        move_to(row, column - 1, out);
        set_attribute(cell.attribute, out);
        put_glyph(cell, out);
        out += "\b\x1b[@";  // BS onto the glyph, ICH: it moves into the last column
        set_attribute(before.attribute, out);
        put_glyph(before, out);
        shown(row, column - 1) = before;
        cursor_known_ = true;
        cursor_past_end_ = false;
        cursor_row_ = row;
        cursor_column_ = column;
    } else {
        move_to(row, column, out);
        set_attribute(cell.attribute, out);
        out += "\x1b[?7l";  // DECRST 7: no wrap for this write alone
        put_glyph(cell, out);
        out += "\x1b[?7h";  // DECSET 7: wrap back on
        cursor_known_ = false;
    }
    shown(row, column) = cell;
}

// The notice of the size needed, in the terminal's last row: short of its last column, so that
// it never makes the terminal scroll.
void TerminalRenderer::draw_notice(std::string& out) {
    const std::string text =
        size_notice(height_, width_, last_row(), last_column(), last_column() - 1);
    move_to(last_row(), 1, out);
    set_attribute(notice_attribute, out);
    out += text;
    cursor_column_ += static_cast<int>(text.size());
    notice_drawn_ = true;
}

const Cell& TerminalRenderer::view_cell(const CellGrid& grid, int row, int column) const {
    return grid.at(view_.top + row - 1, view_.left + column - 1);
}

int TerminalRenderer::last_row() const {
    return terminal_rows_ > 0 ? terminal_rows_ : height_;
}

int TerminalRenderer::last_column() const {
    return terminal_columns_ > 0 ? terminal_columns_ : width_;
}

void TerminalRenderer::place_cursor(const CellGrid& grid, std::string& out) {
    Position position = grid.cursor();
    int row = std::clamp(position.row, 1, height_) - view_.top + 1;
    int column = std::clamp(position.column, 1, width_) - view_.left + 1;
    if (grid.cursor_visible() && row >= 1 && row <= visible_rows_ && column >= 1 &&
        column <= visible_columns_) {
        move_to(row, column, out);
        if (visibility_ != Visibility::shown) {
            out += "\x1b[?25h";  // DECTCEM: show the cursor
            visibility_ = Visibility::shown;
        }
    } else if (visibility_ != Visibility::hidden) {
        out += "\x1b[?25l";  // DECTCEM: hide the cursor
        visibility_ = Visibility::hidden;
    }
}

// The cheapest of CUP and the moves along the row, or some rows down by LF, that get there.
// From past the last column only moves that start with CR are taken: CR goes to the start of
// the cursor's row whether or not its wrap is still pending.
void TerminalRenderer::move_to(int row, int column, std::string& out) {
    if (cursor_known_ && !cursor_past_end_ && row == cursor_row_ && column == cursor_column_) {
        return;
    }
    std::string best;
    append_cursor_position(best, row, column);  // CUP
    if (cursor_known_) {
        auto consider = [&](std::string_view first, const std::string& rest) {
            if (first.size() + rest.size() < best.size()) {
                best.assign(first);
                best += rest;
            }
        };
        // What the cursor's row shows, where a move may print it again.
        std::span<const Cell> row_cells;
        if (attribute_known_ && row <= visible_rows_) {
            row_cells = {&shown(row, 1), static_cast<std::size_t>(width_)};
        }
        int region_foot = region_ == Region::window  ? height_ - 1
                          : region_ == Region::whole ? last_row()
                                                     : 0;
        const int down = row - cursor_row_;
        if (down == 0) {
            if (!cursor_past_end_) {
                consider("", move_along(row_cells, attribute_, cursor_column_, column));
            }
            if ((column > 1 || cursor_past_end_) && row <= visible_rows_) {
                consider("\r", move_along(row_cells, attribute_, 1, column));
            }
        } else if (down > 0 && down <= most_line_feeds && row <= region_foot &&
                   row <= visible_rows_) {
            // LF moves one row down (the terminal's own CR LF mapping is off in raw mode).
            const std::string feeds(static_cast<std::size_t>(down), '\n');
            if (!cursor_past_end_) {
                consider(feeds, move_along(row_cells, attribute_, cursor_column_, column));
            }
            if (column > 1 || cursor_past_end_) {
                consider("\r" + feeds, move_along(row_cells, attribute_, 1, column));
            }
        }
    }
    out += best;
    cursor_known_ = true;
    cursor_past_end_ = false;
    cursor_row_ = row;
    cursor_column_ = column;
}

void TerminalRenderer::set_attribute(std::uint8_t attribute, std::string& out) {
    if (attribute_known_ && attribute == attribute_) {
        return;
    }
    append_sgr(out, attribute, features_);  // SGR
    attribute_known_ = true;
    attribute_ = attribute;
}

void TerminalRenderer::set_region(Region region, std::string& out) {
    if (region == region_) {
        return;
    }
    if (region == Region::window) {
        out += "\x1b[1;";  // DECSTBM: scrolling region rows 1..H-1
        out += std::to_string(height_ - 1);
        out += 'r';
    } else {
        out += "\x1b[r";  // DECSTBM: the whole screen scrolls
    }
    region_ = region;
    // DECSTBM puts the cursor home.
    cursor_known_ = true;
    cursor_past_end_ = false;
    cursor_row_ = 1;
    cursor_column_ = 1;
}

void TerminalRenderer::put_glyph(const Cell& cell, std::string& out) {
    out += cp437_glyph_utf8(cell.code);
}

int TerminalRenderer::end_row() const {
    if (!valid_) {
        return terminal_rows_ > 0 ? terminal_rows_ + 1 : 1;
    }
    int last = 0;
    for (int row = 1; row <= visible_rows_; ++row) {
        for (int column = 1; column <= visible_columns_; ++column) {
            const Cell& cell =
                shown_[static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(column - 1)];
            if (!looks_blank(cell)) {
                last = row;
                break;
            }
        }
    }
    return last + 1;
}

void TerminalRenderer::finish(std::string& out) {
    if (!started_) {
        return;
    }
    int target = end_row();
    set_attribute(plain_attribute, out);
    set_region(Region::whole, out);
    if (visibility_ != Visibility::shown) {
        out += "\x1b[?25h";  // DECTCEM: show the cursor
        visibility_ = Visibility::shown;
    }
    int rows = terminal_rows_ > 0 ? terminal_rows_ : height_;
    if (target <= rows) {
        move_to(target, 1, out);
        if (view_.notice) {
            out += "\x1b[J";  // ED 0: the notice goes
        }
    } else {
        move_to(rows, 1, out);
        out += "\r\n";  // a new row below the last one
    }
    valid_ = false;
    started_ = false;
}

}  // namespace ondrel::platform::terminal
