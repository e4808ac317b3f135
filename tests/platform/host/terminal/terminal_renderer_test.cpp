// The terminal renderer against an emulated terminal: whatever happens to the grid, the
// terminal shows the grid after each render (glyphs, colours, cursor), for terminals of the
// screen's size, smaller and larger, and with fewer abilities; and the bytes it costs: one
// changed cell, an echoed key, a window scroll through the terminal's own scrolling.
#include "platform/host/terminal/terminal_renderer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/code_page_437.hpp"
#include "support/virtual_terminal.hpp"

namespace ondrel::platform::terminal {
namespace {

using testing::VirtualTerminal;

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
                std::uint8_t attribute = 0x07) {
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
