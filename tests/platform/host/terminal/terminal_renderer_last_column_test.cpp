// The renderer at the terminal's last column against an emulated terminal: the bottom-right
// cell written without a scroll, and the cursor's moves after a glyph in the last column.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/terminal/terminal_renderer.hpp"
#include "support/renderer_checks.hpp"
#include "support/virtual_terminal.hpp"

namespace ondrel::platform::terminal {
namespace {

using testing::expect_shows;
using testing::render;
using testing::VirtualTerminal;
using testing::write_text;

TEST(TerminalRenderer, BottomRightCellIsWrittenWithLineWrapOn) {
    struct Case {
        const char* name;
        TerminalFeatures features;
    };
    const Case cases[] = {
        {.name = "insert character", .features = {}},
        {.name = "no insert character", .features = {.insert_cells = false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellGrid grid(80, 25);
        for (int row = 1; row <= 25; ++row) {
            write_text(grid, row, 1, std::string(80, static_cast<char>('A' + row - 1)));
        }
        grid.at(25, 79) = Cell{'y', 0x1E};
        grid.at(25, 80) = Cell{'z', 0x4F};
        TerminalRenderer renderer(c.features);
        renderer.set_terminal_size(25, 80);
        VirtualTerminal terminal(25, 80);
        std::string out = render(renderer, grid, terminal);
        expect_shows(terminal, grid, c.features);
        EXPECT_EQ(out.find("\x1b[?7l") == std::string::npos, c.features.insert_cells) << out;
        // Changed again alone, it is still written in place.
        grid.at(25, 80) = Cell{'!', 0x07};
        render(renderer, grid, terminal);
        expect_shows(terminal, grid, c.features);
        // The terminal wraps as before: a text written across the end of row 1 goes on in
        // row 2, in the terminal's own colours.
        terminal.feed("\x1b[1;79Hxyz");
        EXPECT_EQ(terminal.glyph(2, 1), U'z');
        EXPECT_EQ(terminal.pen(2, 1), VirtualTerminal::Pen{});
    }
}

// After a glyph in the terminal's last column the cursor's place depends on the terminal:
// where it keeps its row, the next move starts with CR (good whether the wrap is still
// pending or not); where it wraps at once, the move is absolute.
TEST(TerminalRenderer, AMoveAfterTheLastColumnStartsFromTheRowsStart) {
    const std::string first(80, 'x');
    const std::string second(80, 'y');
    struct Case {
        const char* name;
        TerminalFeatures features;
        std::string sent;
    };
    const Case cases[] = {
        {.name = "keeps its row", .features = {}, .sent = first + "\r\n\n" + second + "\r\n "},
        {.name = "wraps at once",
         .features = {.last_column_keeps_row = false},
         .sent = first + "\x1b[12H" + second + "\x1b[13;2H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellGrid grid(80, 25);
        grid.set_cursor({10, 1});
        TerminalRenderer renderer(c.features);
        renderer.set_terminal_size(25, 80);
        VirtualTerminal terminal(25, 80);
        render(renderer, grid, terminal);

        // Two rows of a listing of 80-character lines: each line fills its row, and its line
        // end leaves a blank row after it.
        write_text(grid, 10, 1, first);
        write_text(grid, 12, 1, second);
        grid.set_cursor({13, 2});
        EXPECT_EQ(render(renderer, grid, terminal), c.sent);
        expect_shows(terminal, grid, c.features);

        // A change in the last column itself is written there again, not one row further on.
        grid.at(12, 80) = Cell{'!', 0x07};
        grid.set_cursor({12, 80});
        render(renderer, grid, terminal);
        grid.at(12, 80) = Cell{'?', 0x07};
        render(renderer, grid, terminal);
        expect_shows(terminal, grid, c.features);
        EXPECT_EQ(terminal.glyph(13, 1), U' ');
    }
}

}  // namespace
}  // namespace ondrel::platform::terminal
