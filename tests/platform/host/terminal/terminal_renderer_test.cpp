// The terminal renderer against an emulated terminal: whatever happens to the grid, the
// terminal shows the grid after each render (glyphs, colours, cursor), for terminals of the
// screen's size, smaller and larger, and with fewer abilities; the bytes a small change costs;
// a resize and the hand-back of the terminal at the end.
#include "platform/host/terminal/terminal_renderer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/code_page_437.hpp"
#include "support/renderer_checks.hpp"
#include "support/virtual_terminal.hpp"

namespace ondrel::platform::terminal {
namespace {

using testing::expect_shows;
using testing::render;
using testing::VirtualTerminal;
using testing::write_text;

// Random work on the grid: cells of every code and attribute, window scrolls (one or several
// between renders), whole-screen scrolls, clears, cursor moves; rendered after every step.
void run_random_session(int terminal_rows, int terminal_columns, TerminalFeatures features,
                        unsigned seed) {
    CellGrid grid(80, 25);
    VirtualTerminal terminal(terminal_rows, terminal_columns);
    TerminalRenderer renderer(features);
    renderer.set_terminal_size(terminal_rows, terminal_columns);
    std::mt19937 random(seed);
    auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int step = 0; step < 300; ++step) {
        int action = pick(0, 9);
        if (action <= 3) {
            int row = pick(1, 25);
            int column = pick(1, 80);
            int length = pick(1, 30);
            bool coloured = pick(0, 3) == 0;
            // Runs of one code, like text, show cells drawn one place off; mixed codes show
            // every glyph.
            int run_code = pick(0, 1) == 0 ? pick(0, 255) : -1;
            for (int i = 0; i < length && column <= 80; ++i, ++column) {
                auto code = static_cast<std::uint8_t>(run_code >= 0 ? run_code : pick(0, 255));
                auto attribute = static_cast<std::uint8_t>(coloured ? pick(0, 255) : 0x07);
                grid.at(row, column) = Cell{code, attribute};
            }
        } else if (action <= 6) {
            int scrolls = pick(0, 3) == 0 ? pick(2, 30) : 1;
            for (int i = 0; i < scrolls; ++i) {
                grid.scroll_up(1, 24, 0x07);
                write_text(grid, 24, 1, "line " + std::to_string(step) + "/" + std::to_string(i));
            }
        } else if (action == 7) {
            if (pick(0, 1) == 0) {
                grid.scroll_up(1, 25, 0x07);  // the teletype's whole-screen scroll
            } else {
                grid.clear_rows(1, 25, 0x07);
            }
        } else {
            grid.set_cursor({pick(1, 25), pick(1, 80)});
            grid.set_cursor_visible(pick(0, 3) != 0);
        }
        render(renderer, grid, terminal);
        SCOPED_TRACE("step " + std::to_string(step));
        expect_shows(terminal, grid, features, renderer.viewport());

        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST(TerminalRenderer, TerminalShowsTheGridAfterEveryRender) {
    struct Setup {
        const char* name;
        int rows;
        int columns;
        TerminalFeatures features;
    };
    const Setup setups[] = {
        {.name = "screen size", .rows = 25, .columns = 80, .features = {}},
        {.name = "smaller terminal", .rows = 10, .columns = 33, .features = {}},
        {.name = "one row short", .rows = 24, .columns = 80, .features = {}},
        {.name = "larger terminal", .rows = 40, .columns = 120, .features = {}},
        {.name = "no scroll by count",
         .rows = 25,
         .columns = 80,
         .features = {.scroll_up_many = false}},
        {.name = "no scrolling region",
         .rows = 25,
         .columns = 80,
         .features = {.scroll_region = false}},
        {.name = "eight colours", .rows = 25, .columns = 80, .features = {.bright_colours = false}},
        {.name = "monochrome", .rows = 25, .columns = 80, .features = {.colours = false}},
        {.name = "no insert character",
         .rows = 25,
         .columns = 80,
         .features = {.insert_cells = false}},
        {.name = "wraps at the last column at once",
         .rows = 25,
         .columns = 80,
         .features = {.last_column_keeps_row = false}},
    };
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.name);
        for (unsigned seed = 1; seed <= 3; ++seed) {
            run_random_session(setup.rows, setup.columns, setup.features, seed);
        }
    }
}

TEST(TerminalRenderer, ScreenContentNeverReachesTheTerminalAsControlCodes) {
    CellGrid grid(80, 25);
    for (int code = 0; code < 256; ++code) {
        grid.at(1 + code / 32, 1 + 2 * (code % 32)) = Cell{static_cast<std::uint8_t>(code), 0x07};
    }
    grid.set_cursor_visible(false);
    TerminalRenderer renderer;
    renderer.set_terminal_size(25, 80);
    std::string out;
    renderer.render(grid, out);
    // Take out the control sequences (ESC [ parameters final); what is left is glyphs and the
    // cursor moves CR, LF and BS.
    std::string text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\x1b') {
            ASSERT_LT(i + 1, out.size());
            ASSERT_EQ(out[i + 1], '[');
            i += 2;
            while (i < out.size() && (out[i] < 0x40 || out[i] > 0x7E)) {
                ++i;
            }
            continue;
        }
        text += out[i];
    }
    for (std::size_t i = 0; i < text.size();) {
        Utf8Step step = decode_utf8(std::string_view(text).substr(i));
        ASSERT_EQ(step.status, Utf8Status::character) << "at " << i;
        char32_t c = step.character;
        bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        EXPECT_TRUE(!control || c == U'\r' || c == U'\n' || c == U'\b')
            << "U+" << std::hex << static_cast<std::uint32_t>(c);
        i += step.length;
    }
    VirtualTerminal terminal(25, 80);
    terminal.feed(out);
    expect_shows(terminal, grid, {});
}

TEST(TerminalRenderer, SmallChangesCostFewBytes) {
    CellGrid grid(80, 25);
    for (int row = 1; row <= 24; ++row) {
        write_text(grid, row, 1, "row " + std::to_string(row) + " of a full screen of text");
    }
    grid.set_cursor({5, 10});
    TerminalRenderer renderer;
    renderer.set_terminal_size(25, 80);
    VirtualTerminal terminal(25, 80);
    render(renderer, grid, terminal);

    EXPECT_EQ(render(renderer, grid, terminal), "") << "nothing changed, nothing sent";

    // A typed key echoed at the cursor: the glyph alone.
    grid.at(5, 10) = Cell{'x', 0x07};
    grid.set_cursor({5, 11});
    EXPECT_EQ(render(renderer, grid, terminal), "x");

    // One cell elsewhere, and back to the cursor.
    grid.at(17, 63) = Cell{0xDB, 0x07};
    std::string out = render(renderer, grid, terminal);
    EXPECT_LE(out.size(), 24U) << out;

    // Backspace at the line editor: blank the cell and move back.
    grid.at(5, 10) = Cell{' ', 0x07};
    grid.set_cursor({5, 10});
    EXPECT_LE(render(renderer, grid, terminal).size(), 4U);

    // One coloured cell sets its colour and puts the plain one back only when needed.
    grid.at(1, 1) = Cell{'!', 0x1E};
    out = render(renderer, grid, terminal);
    EXPECT_LE(out.size(), 30U) << out;
    expect_shows(terminal, grid, {});
}

TEST(TerminalRenderer, ResizeRepaintsTheVisiblePart) {
    CellGrid grid(80, 25);
    for (int row = 1; row <= 25; ++row) {
        write_text(grid, row, 1, "row " + std::to_string(row) + std::string(60, '.'));
    }
    TerminalRenderer renderer;
    renderer.set_terminal_size(25, 80);
    std::string out;
    renderer.render(grid, out);

    renderer.set_terminal_size(12, 40);
    VirtualTerminal small(12, 40);
    small.feed("left over from before the resize");
    out.clear();
    renderer.render(grid, out);
    EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
    small.feed(out);
    expect_shows(small, grid, {}, renderer.viewport());
}

TEST(TerminalRenderer, FinishLeavesTheScreenAndPutsTheCursorBelowIt) {
    struct Case {
        const char* name;
        int used_rows;
        Position cursor_after;
        int rows_pushed_up;
    };
    const Case cases[] = {
        {.name = "part of the screen used",
         .used_rows = 6,
         .cursor_after = {7, 1},
         .rows_pushed_up = 0},
        {.name = "whole screen used",
         .used_rows = 25,
         .cursor_after = {25, 1},
         .rows_pushed_up = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellGrid grid(80, 25);
        for (int row = 1; row <= c.used_rows; ++row) {
            write_text(grid, row, 1, "line " + std::to_string(row), 0x07);
        }
        grid.at(2, 70) = Cell{'*', 0x4F};
        grid.set_cursor_visible(false);
        TerminalRenderer renderer;
        renderer.set_terminal_size(25, 80);
        VirtualTerminal terminal(25, 80);
        terminal.feed("host prompt$ ondrel");
        render(renderer, grid, terminal);
        int pushed_at_start = terminal.scrolled_off();
        EXPECT_GE(pushed_at_start, 1) << "the host's screen goes into the scrollback";

        std::string out;
        renderer.finish(out);
        terminal.feed(out);
        EXPECT_TRUE(terminal.cursor_visible());
        EXPECT_EQ(terminal.cursor(), c.cursor_after);
        EXPECT_EQ(terminal.scrolled_off() - pushed_at_start, c.rows_pushed_up);
        // The host goes on writing in its own colours, wrapping and scrolling the whole screen.
        terminal.feed("host prompt$ " + std::string(80, 'w'));
        Position after = terminal.cursor();
        EXPECT_EQ(terminal.pen(after.row, 1), VirtualTerminal::Pen{});
        EXPECT_EQ(terminal.row_text(after.row), std::string(13, 'w'));
        EXPECT_EQ(terminal.row_text(after.row - 1), "host prompt$ " + std::string(67, 'w'));
        int shift = c.rows_pushed_up + (after.row == 25 && c.used_rows == 25 ? 1 : 0);
        EXPECT_EQ(terminal.row_text(3 - shift), "line 3");
    }
}

}  // namespace
}  // namespace ondrel::platform::terminal
