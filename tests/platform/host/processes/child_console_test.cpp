// The child's terminal on the screen grid: it starts from the grid's picture and cursor, maps
// characters and colours to code page 437 cells, reports rows that leave the screen, keeps a
// full-screen program's alternate screen out of the grid's history and puts the cursor where
// the shell goes on.
#include "platform/host/processes/child_console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_machine.hpp"

namespace {

using ondrel::platform::Cell;
using ondrel::platform::CellGrid;
using ondrel::platform::ChildConsole;
using ondrel::platform::Position;
using ondrel::testing::screen_rows;

using ondrel::testing::RowLog;

// Writes the cells directly, past the console, so no row is reported and the cursor stays. Bytes
// are taken as code page 437 codes, one per cell from column 1, and the text has to fit in the
// row.
void put_text(CellGrid& grid, int row, const std::string& text, std::uint8_t attribute = 0x07) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        grid.at(row, static_cast<int>(i) + 1) = Cell{static_cast<std::uint8_t>(text[i]), attribute};
    }
}

// Grid rows count from 1, the list from 0. The blanks that fill up a row are not part of the text,
// so an 80-column row holding "hello" compares equal to just that.
std::string row_text(const CellGrid& grid, int row) {
    return screen_rows(grid)[static_cast<std::size_t>(row - 1)];
}

TEST(ChildConsole, OutputStartsAtTheGridsCursorOverItsPicture) {
    CellGrid grid(80, 25);
    put_text(grid, 1, "shell row one");
    put_text(grid, 2, "prompt>");
    grid.set_cursor({3, 1});
    {
        ChildConsole console(grid);
        console.write("hello\r\nworld");
        console.finish();
    }
    EXPECT_EQ(row_text(grid, 1), "shell row one");
    EXPECT_EQ(row_text(grid, 2), "prompt>");
    EXPECT_EQ(row_text(grid, 3), "hello");
    EXPECT_EQ(row_text(grid, 4), "world");
    // "world" fills columns 1 to 5 of row 4, which leaves the cursor in column 6. The checks come
    // after the console is destroyed, so the picture has to live in the grid.
    EXPECT_EQ(grid.cursor(), (Position{4, 6}));
}

TEST(ChildConsole, CharactersBecomeCodePage437Cells) {
    struct Case {
        const char* name;
        std::string output;  // UTF-8, as the child writes it
        std::vector<std::uint8_t> codes;
    };
    // Several bytes can make one cell: the accented letters take two each, the symbols three. A
    // double-width character keeps its two columns, so the "!" after it stays in column 3. The
    // broken UTF-8 literal is split because "\xffb" would be read as a single escape.
    const Case cases[] = {
        {.name = "ASCII", .output = "Az~", .codes = {'A', 'z', '~'}},
        {.name = "accented letters", .output = "\xc3\xa9\xc3\x84", .codes = {0x82, 0x8E}},
        {.name = "box drawing and symbols",
         .output = "\xe2\x94\x82\xe2\x98\xba\xe2\x96\x88",
         .codes = {0xB3, 0x01, 0xDB}},
        {.name = "not in the code page", .output = "\xe2\x82\xac\xc5\x93", .codes = {'?', '?'}},
        {.name = "double width: substitute and a blank",
         .output = "\xe6\xbc\xa2!",
         .codes = {'?', ' ', '!'}},
        {.name = "broken UTF-8",
         .output = "a\xff"
                   "b",
         .codes = {'a', '?', 'b'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellGrid grid(80, 25);
        grid.set_cursor({1, 1});
        ChildConsole console(grid);
        // The cells are checked without a finish(), so a write must reach the grid at once.
        console.write(c.output);
        for (std::size_t i = 0; i < c.codes.size(); ++i) {
            EXPECT_EQ(grid.at(1, static_cast<int>(i) + 1).code, c.codes[i]) << "column " << i + 1;
        }
    }
}

TEST(ChildConsole, ColoursBecomeAttributeBytes) {
    struct Case {
        const char* name;
        std::string sgr;
        std::uint8_t attribute;
    };
    // The low four bits are the foreground, the next three the background and the top bit blink.
    // Terminals and DOS number red and blue the other way round: 34 is blue, DOS 1, and 46 is
    // cyan, DOS 3, giving 0x31. Bold adds 8: yellow 6 becomes 0x0E. Palette and true colours go to
    // one of the sixteen.
    const Case cases[] = {
        {.name = "default", .sgr = "\x1b[0m", .attribute = 0x07},
        {.name = "red", .sgr = "\x1b[31m", .attribute = 0x04},
        {.name = "blue on cyan", .sgr = "\x1b[34;46m", .attribute = 0x31},
        {.name = "bold is bright", .sgr = "\x1b[1;33m", .attribute = 0x0E},
        {.name = "bright colour", .sgr = "\x1b[92m", .attribute = 0x0A},
        {.name = "reverse", .sgr = "\x1b[7m", .attribute = 0x70},
        {.name = "blink", .sgr = "\x1b[5;32m", .attribute = 0x82},
        {.name = "256-colour red", .sgr = "\x1b[38;5;196m", .attribute = 0x04},
        {.name = "256-colour pale yellow", .sgr = "\x1b[38;5;228m", .attribute = 0x0E},
        {.name = "true colour white", .sgr = "\x1b[38;2;250;250;250m", .attribute = 0x0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellGrid grid(80, 25);
        ChildConsole console(grid);
        console.write(c.sgr + "X");
        EXPECT_EQ(grid.at(1, 1).attribute, c.attribute);
    }
}

TEST(ChildConsole, RowsScrolledOffTheTopAreReportedInOrder) {
    CellGrid grid(80, 25);
    RowLog log;
    grid.set_row_observer(&log);
    for (int row = 1; row <= 25; ++row) {
        put_text(grid, row, "old " + std::to_string(row));
    }
    grid.set_cursor({25, 1});
    ChildConsole console(grid);
    // The cursor is already on the bottom row, so each of the three line breaks scrolls once. Rows
    // 1 to 3 leave, "old 25" moves to 25 - 3 = 22, and the new lines fill rows 23 to 25.
    console.write("\r\nnew 1\r\nnew 2\r\nnew 3");
    console.finish();
    EXPECT_EQ(log.rows, (std::vector<std::string>{"old 1", "old 2", "old 3"}));
    EXPECT_EQ(row_text(grid, 1), "old 4");
    EXPECT_EQ(row_text(grid, 22), "old 25");
    EXPECT_EQ(row_text(grid, 23), "new 1");
    EXPECT_EQ(row_text(grid, 25), "new 3");
}

TEST(ChildConsole, ScrollInsideARegionAtTheTopReportsTheTopRowOnly) {
    CellGrid grid(80, 25);
    RowLog log;
    grid.set_row_observer(&log);
    put_text(grid, 1, "top");
    put_text(grid, 2, "second");
    put_text(grid, 25, "status");
    ChildConsole console(grid);
    // Rows 1..24 scroll; row 25 is a status line that stays.
    console.write("\x1b[1;24r\x1b[24;1H\nlast");
    // Row 1 leaves the screen because the region begins at the top. The other rows move within the
    // region and are not reported, and the status line below it does not move.
    EXPECT_EQ(log.rows, (std::vector<std::string>{"top"}));
    EXPECT_EQ(row_text(grid, 1), "second");
    EXPECT_EQ(row_text(grid, 24), "last");
    EXPECT_EQ(row_text(grid, 25), "status");
}

TEST(ChildConsole, WholeScreenClearReportsTheRowsItRemoves) {
    CellGrid grid(80, 25);
    RowLog log;
    grid.set_row_observer(&log);
    put_text(grid, 1, "one");
    put_text(grid, 3, "three");
    ChildConsole console(grid);
    console.write("\x1b[H\x1b[2Jafter");
    // The rows are reported from the top down to the last one with text. The blank row 2 counts,
    // since dropping it would close the gap between "one" and "three", but the blank rows 4 to 25
    // do not.
    EXPECT_EQ(log.rows, (std::vector<std::string>{"one", "", "three"}));
    EXPECT_EQ(row_text(grid, 1), "after");
    EXPECT_EQ(row_text(grid, 3), "");
}

TEST(ChildConsole, AlternateScreenIsShownButNeverKept) {
    struct Case {
        const char* name;
        std::string output;
    };
    // The first program switches back itself. The second scrolls at the bottom row and never
    // switches back, so finish() has to restore the shell's screen. In both, the clear and the
    // line breaks would report rows on the normal screen.
    const Case cases[] = {
        {.name = "left by the program",
         .output = "\x1b[?1049h\x1b[2Jeditor\r\n\r\n\r\n\x1b[?1049l"},
        {.name = "left on by the program", .output = "\x1b[?1049h\x1b[2Jeditor\x1b[25;1H\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellGrid grid(80, 25);
        RowLog log;
        grid.set_row_observer(&log);
        put_text(grid, 1, "shell", 0x07);
        put_text(grid, 2, "\xb3 framed \xb3", 0x1E);
        grid.set_cursor({3, 1});
        ChildConsole console(grid);
        console.write(c.output);
        console.finish();
        EXPECT_TRUE(log.rows.empty());
        EXPECT_EQ(row_text(grid, 1), "shell");
        EXPECT_EQ(row_text(grid, 2), "\xb3 framed \xb3");
        // Whole cells are compared because the text alone would not show a lost colour, or a frame
        // character changed on its way through the terminal and back.
        EXPECT_EQ(grid.at(2, 1), (Cell{0xB3, 0x1E}));
        EXPECT_EQ(grid.at(1, 1), (Cell{'s', 0x07}));
        EXPECT_EQ(grid.cursor(), (Position{3, 1}));
    }
}

TEST(ChildConsole, CursorAfterTheChild) {
    struct Case {
        const char* name;
        Position start;
        std::string output;
        Position end;
        // Rows pushed off the top during the output and finish() together.
        int rows_leaving;
    };
    // After 80 characters a terminal holds the cursor at the last column and wraps only with the
    // next one. finish() carries out that wrap, scrolling at row 25. An explicit move cancels it,
    // so the fourth case stays at column 70 of row 5.
    const Case cases[] = {
        {.name = "after the last character",
         .start = {5, 1},
         .output = "abc",
         .end = {5, 4},
         .rows_leaving = 0},
        {.name = "a full row goes on at the next one",
         .start = {5, 1},
         .output = std::string(80, 'x'),
         .end = {6, 1},
         .rows_leaving = 0},
        {.name = "a full bottom row scrolls the screen",
         .start = {25, 1},
         .output = std::string(80, 'x'),
         .end = {25, 1},
         .rows_leaving = 1},
        {.name = "moved back into the last column",
         .start = {5, 1},
         .output = std::string(80, 'x') + "\x1b[5;70H",
         .end = {5, 70},
         .rows_leaving = 0},
        {.name = "cursor moved by the child",
         .start = {5, 1},
         .output = "\x1b[10;20H",
         .end = {10, 20},
         .rows_leaving = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellGrid grid(80, 25);
        RowLog log;
        grid.set_row_observer(&log);
        grid.set_cursor(c.start);
        ChildConsole console(grid);
        console.write(c.output);
        console.finish();
        EXPECT_EQ(grid.cursor(), c.end);
        EXPECT_EQ(static_cast<int>(log.rows.size()), c.rows_leaving);
    }
}

TEST(ChildConsole, CursorVisibilityComesBackAfterTheChild) {
    CellGrid grid(80, 25);
    ChildConsole console(grid);
    console.write("\x1b[?25l");
    EXPECT_FALSE(grid.cursor_visible());
    // The child hid the cursor and never showed it again; finish() does so in its place, or the
    // shell would go on without a visible cursor.
    console.finish();
    EXPECT_TRUE(grid.cursor_visible());
}

TEST(ChildConsole, AnswersQueriesOfTheChild) {
    CellGrid grid(80, 25);
    grid.set_cursor({7, 12});
    ChildConsole console(grid);
    // Loading the grid's picture and cursor into the terminal must not itself leave an answer,
    // which the child would receive as input it never asked for.
    EXPECT_EQ(console.take_answers(), "");
    console.write("\x1b[6n");
    // The report gives row and column counted from 1, as the grid does. Taking the answers empties
    // them, so the same reply is not delivered twice.
    EXPECT_EQ(console.take_answers(), "\x1b[7;12R");
    EXPECT_EQ(console.take_answers(), "");
}

TEST(ChildConsole, FortyColumnScreen) {
    CellGrid grid(40, 25);
    grid.set_cursor({1, 1});
    ChildConsole console(grid);
    // The wrap follows the grid's width, not a fixed 80: 45 characters fill the 40 columns of row
    // 1 and 5 of row 2, leaving the cursor in column 6.
    console.write(std::string(45, 'y'));
    console.finish();
    EXPECT_EQ(row_text(grid, 1), std::string(40, 'y'));
    EXPECT_EQ(row_text(grid, 2), std::string(5, 'y'));
    EXPECT_EQ(grid.cursor(), (Position{2, 6}));
}

}  // namespace
