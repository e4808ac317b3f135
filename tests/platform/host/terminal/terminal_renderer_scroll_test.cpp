// The renderer's window scroll against an emulated terminal: through the terminal's scrolling
// region, or the whole screen's own scroll when nothing shows below the window, and the
// repaint where neither serves.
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

TEST(TerminalRenderer, WindowScrollUsesTheScrollingRegion) {
    CellGrid grid(80, 25);
    for (int row = 1; row <= 24; ++row) {
        write_text(grid, row, 1, std::string(70, static_cast<char>('A' + row)));
    }
    write_text(grid, 25, 1, "status row stays put");
    TerminalRenderer renderer;
    renderer.set_terminal_size(25, 80);
    VirtualTerminal terminal(25, 80);
    render(renderer, grid, terminal);

    struct Case {
        const char* name;
        int scrolls;
        std::size_t most_bytes;
    };
    const Case cases[] = {
        {.name = "one scroll", .scrolls = 1, .most_bytes = 110},
        {.name = "one scroll again", .scrolls = 1, .most_bytes = 110},
        {.name = "several scrolls in one go", .scrolls = 5, .most_bytes = std::size_t{5} * 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < c.scrolls; ++i) {
            grid.scroll_up(1, 24, 0x07);
            write_text(grid, 24, 1, std::string(70, static_cast<char>('a' + i)) + c.name);
        }
        std::string out = render(renderer, grid, terminal);
        EXPECT_LE(out.size(), c.most_bytes) << "a repaint costs about 2,000 bytes";
        // The region is set for the scroll and the whole screen put back right after it.
        const std::size_t set = out.find("\x1b[1;24r");
        ASSERT_NE(set, std::string::npos) << out;
        EXPECT_EQ(out.find("\x1b[1;24r", set + 1), std::string::npos) << out;
        EXPECT_NE(out.find("\x1b[r", set), std::string::npos) << out;
        expect_shows(terminal, grid, {});
    }
    EXPECT_EQ(terminal.row_text(25), "status row stays put");
}

// Nothing shows below the window, as while a listing runs: the whole screen's own scroll moves
// the window, with no scrolling region set at all, and the rows that leave go into the
// terminal's scrollback.
TEST(TerminalRenderer, WindowScrollOverABlankLastRowScrollsTheWholeScreen) {
    struct Case {
        const char* name;
        int terminal_rows;
        TerminalFeatures features;
        int scrolls;
        std::string sent;  // empty: not checked byte for byte
    };
    const std::string text(80, 'n');
    const Case cases[] = {
        {.name = "one scroll",
         .terminal_rows = 25,
         .features = {},
         .scrolls = 1,
         .sent = "\x1b[S\r" + text + "\r\x1b[79C"},
        {.name = "two scrolls",
         .terminal_rows = 25,
         .features = {},
         .scrolls = 2,
         .sent = "\x1b[2S\x1b[23H" + text + "\r\n\x1b[79C"},
        {.name = "no scroll by count",
         .terminal_rows = 25,
         .features = {.scroll_up_many = false},
         .scrolls = 2,
         .sent = "\n\n\n\x1b[23H" + text + "\r\n\x1b[79C"},
        {.name = "no scrolling region",
         .terminal_rows = 25,
         .features = {.scroll_region = false},
         .scrolls = 1,
         .sent = "\x1b[S\r" + text + "\r\x1b[79C"},
        {.name = "larger terminal", .terminal_rows = 40, .features = {}, .scrolls = 3, .sent = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellGrid grid(80, 25);
        for (int row = 1; row <= 24; ++row) {
            write_text(grid, row, 1, "row " + std::to_string(row));
        }
        grid.set_cursor({24, 80});
        TerminalRenderer renderer(c.features);
        renderer.set_terminal_size(c.terminal_rows, 80);
        VirtualTerminal terminal(c.terminal_rows, 80);
        render(renderer, grid, terminal);
        const int scrolled_before = terminal.scrolled_off();

        for (int i = 0; i < c.scrolls; ++i) {
            grid.scroll_up(1, 24, 0x07);
        }
        write_text(grid, 24 - c.scrolls + 1, 1, text);
        std::string out = render(renderer, grid, terminal);
        if (!c.sent.empty()) {
            EXPECT_EQ(out, c.sent);
        }
        EXPECT_EQ(out.find('r'), std::string::npos) << "DECSTBM's final byte: " << out;
        expect_shows(terminal, grid, c.features);
        EXPECT_EQ(terminal.scrolled_off() - scrolled_before, c.scrolls);
    }
}

}  // namespace
}  // namespace ondrel::platform::terminal
