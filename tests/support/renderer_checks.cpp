// Checks of what the terminal renderer makes an emulated terminal show.
#include "support/renderer_checks.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/code_page_437.hpp"

namespace ondrel::testing {

using platform::Cell;
using platform::CellGrid;
using platform::cp437_to_unicode;
using platform::Position;
using platform::terminal::TerminalFeatures;
using platform::terminal::TerminalRenderer;
using platform::terminal::Viewport;

namespace {

// The pen the renderer must give an attribute: 07h in the default colours, the rest in the PC
// colours (ANSI numbering, bright foregrounds 8-15 or bold).
VirtualTerminal::Pen expected_pen(std::uint8_t attribute, const TerminalFeatures& features) {
    VirtualTerminal::Pen pen;
    if (attribute == 0x07) {
        return pen;
    }
    static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    pen.blink = (attribute & 0x80) != 0;
    if (!features.colours) {
        pen.bold = (foreground & 0x08) != 0;
        pen.reverse = background != 0;
        return pen;
    }
    if ((foreground & 0x08) != 0 && !features.bright_colours) {
        pen.bold = true;
        pen.foreground = ansi[foreground & 7];
    } else {
        pen.foreground = ansi[foreground & 7] + ((foreground & 0x08) != 0 ? 8 : 0);
    }
    pen.background = ansi[background];
    return pen;
}

}  // namespace

// The terminal shows the part of the grid the renderer's view holds, and nothing beside or
// below it; a terminal smaller than the grid has the notice in its last row and the cursor in
// the view.
void expect_shows(const VirtualTerminal& terminal, const CellGrid& grid,
                  const TerminalFeatures& features, const Viewport& view) {
    for (int row = 1; row <= terminal.rows(); ++row) {
        if (view.notice && row == terminal.rows()) {
            ASSERT_NE(terminal.row_text(row).find(std::to_string(grid.width()) + "x" +
                                                  std::to_string(grid.height())),
                      std::string::npos)
                << terminal.row_text(row);
            continue;
        }
        for (int column = 1; column <= terminal.columns(); ++column) {
            bool inside = row <= view.rows && column <= view.columns;
            Cell cell =
                inside ? grid.at(view.top + row - 1, view.left + column - 1) : Cell{0x20, 0x07};
            char32_t want = cp437_to_unicode(cell.code);
            ASSERT_EQ(static_cast<std::uint32_t>(terminal.glyph(row, column)),
                      static_cast<std::uint32_t>(want))
                << "row " << row << " column " << column;
            ASSERT_EQ(terminal.pen(row, column), expected_pen(cell.attribute, features))
                << "row " << row << " column " << column << " attribute " << int(cell.attribute);
        }
    }
    Position cursor = grid.cursor();
    Position on_terminal{cursor.row - view.top + 1, cursor.column - view.left + 1};
    ASSERT_TRUE(on_terminal.row >= 1 && on_terminal.row <= view.rows && on_terminal.column >= 1 &&
                on_terminal.column <= view.columns)
        << "the cursor is out of view";
    ASSERT_EQ(terminal.cursor_visible(), grid.cursor_visible());
    if (grid.cursor_visible()) {
        ASSERT_EQ(terminal.cursor(), on_terminal);
    }
    ASSERT_EQ(terminal.unrecognised(), 0);
}

void expect_shows(const VirtualTerminal& terminal, const CellGrid& grid,
                  const TerminalFeatures& features) {
    expect_shows(terminal, grid, features,
                 Viewport{.rows = std::min(terminal.rows(), grid.height()),
                          .columns = std::min(terminal.columns(), grid.width())});
}

void write_text(CellGrid& grid, int row, int column, std::string_view text,
                std::uint8_t attribute) {
    for (char c : text) {
        if (column > grid.width()) {
            break;
        }
        grid.at(row, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
    }
}

std::string render(TerminalRenderer& renderer, CellGrid& grid, VirtualTerminal& terminal) {
    std::string out;
    renderer.render(grid, out);
    terminal.feed(out);
    return out;
}

}  // namespace ondrel::testing
