// The console's output algorithms on small and full-size grids: pending scroll, the window
// scroll that leaves the last row alone, the fit rule, line end, move to column and clear.
#include "runtime/console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/channels.hpp"
#include "support/test_machine.hpp"

namespace {

using ondrel::platform::Position;
using ondrel::platform::Video;
using ondrel::runtime::Console;
using ondrel::runtime::Text;
using ondrel::testing::screen_rows;
using ondrel::testing::ScriptedKeyboard;

// The grid and the keyboard under the console, and the teletype under CONS:, are the run-time
// services' own (runtime/machine_parts.hpp, which the build refuses to the shell and the
// commands): nothing that holds the console or the channels reaches them.
template <typename T>
concept hands_out_the_video = requires(T& t) {
    // The concept holds only if this call compiles from outside the class, so an inaccessible
    // member counts the same as an absent one.
    t.video();
};
template <typename T>
concept hands_out_the_keyboard = requires(T& t) {
    t.keyboard();
};
template <typename T>
concept hands_out_the_teletype = requires(T& t) {
    t.console_output();
};
// Checked while compiling: if one of these accessors becomes public, the test program no longer
// builds.
static_assert(!hands_out_the_video<Console> && !hands_out_the_keyboard<Console>);
static_assert(!hands_out_the_teletype<ondrel::runtime::Channels>);

struct Screen {
    Screen(int width, int height) : video(width, height), console(video, keys) {
        // Each test starts from a started console with its cursor at row 1, column 1. A test that
        // needs another state before the start has to build the parts itself.
        ondrel::runtime::console_start(console);
    }
    std::vector<std::string> rows() const { return screen_rows(video.grid()); }
    // The video and the keyboard must stay declared above the console, because members are
    // initialized in declaration order and the console's constructor is given both.
    Video video;
    ScriptedKeyboard keys;
    Console console;
};

TEST(Console, TextEndingInTheLastCellOfTheWindowWaitsForTheNextCharacterToScroll) {
    Screen s(5, 3);  // text window rows 1-2
    ondrel::runtime::console_write_text(s.console, "12345");
    ondrel::runtime::console_write_text(s.console, "abcde");
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"12345", "abcde", ""}));
    EXPECT_TRUE(s.console.pending_scroll());
    // Column 0 goes with the pending scroll, while the grid's own cursor stays on the last cell
    // written, row 2, column 5.
    EXPECT_EQ(s.console.column(), 0);
    EXPECT_EQ(s.video.grid().cursor(), (Position{2, 5}));

    ondrel::runtime::console_write_text(s.console, "f");
    // The scroll happens before "f" is stored: "abcde" moves up to row 1 and "f" opens row 2.
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"abcde", "f", ""}));
    EXPECT_EQ(s.console.cursor(), (Position{2, 2}));
}

TEST(Console, AnItemLongerThanTheWindowScrollsOncePerRowAndKeepsTheLastRow) {
    Screen s(4, 3);
    // Row 3 lies below the text window, so this mark would move or vanish if a scroll took in the
    // whole grid.
    s.video.grid().at(3, 1).code = 'Z';
    ondrel::runtime::console_write_text(s.console,
                                        "abcdefghijklmn");  // wider than a row: no fit rule
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"ijkl", "mn", "Z"}));
    // "abcd" and "efgh" fill the two window rows. The first scroll comes before "i" and the second
    // before "m", which leaves "ijkl" and "mn".
    EXPECT_EQ(s.video.grid().take_window_scrolls(), 2);
    EXPECT_EQ(s.console.cursor(), (Position{2, 3}));
}

TEST(Console, LineEndAfterAFullRowLeavesOneEmptyRow) {
    struct Case {
        const char* name;
        int rows_before;  // rows already ended before the full row
        std::vector<std::string> expected;
        Position cursor;
    };
    const Case cases[] = {
        {.name = "top of the window",
         .rows_before = 0,
         .expected = {"abcd", "", "", ""},
         .cursor = {3, 1}},
        // The full row on the bottom window row sets pending scroll; the line end scrolls for it
        // and then once more.
        {.name = "bottom of the window",
         .rows_before = 2,
         .expected = {"abcd", "", "", ""},
         .cursor = {3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(4, 4);
        // The window has rows 1 to 3, so two line ends put the cursor on its bottom row. "abcd"
        // then fills row 3, and the two scrolls carry it up to row 1.
        for (int i = 0; i < c.rows_before; ++i) {
            ondrel::runtime::console_line_end(s.console);
        }
        ondrel::runtime::console_write_text(s.console, "abcd");
        ondrel::runtime::console_line_end(s.console);
        EXPECT_EQ(s.rows(), c.expected);
        EXPECT_EQ(s.console.cursor(), c.cursor);
    }
}

TEST(Console, EightyCharactersFillOneRowOfTheFullScreen) {
    Screen s(80, 25);
    ondrel::runtime::console_write_text(s.console, Text(80, 'x'));
    // The full row has already moved the cursor to row 2, so the line end below goes on to row 3
    // and row 2 stays empty.
    EXPECT_EQ(s.console.cursor(), (Position{2, 1}));
    ondrel::runtime::console_line_end(s.console);
    ondrel::runtime::console_write_text(s.console, "next");
    EXPECT_EQ(s.rows()[0], std::string(80, 'x'));
    EXPECT_EQ(s.rows()[1], "");
    EXPECT_EQ(s.rows()[2], "next");
}

TEST(Console, FitRuleMovesOnlyItemsThatFitOnARow) {
    struct Case {
        const char* name;
        int start_column;
        int length;
        Position first_cell;
    };
    // An item moves to the next row when it is longer than the rest of the row but no longer than
    // a whole row. From column 75 there are 6 cells left: length 6 stays, 7 and 10 move, and 100
    // stays because no row of 80 could hold it. At column 2 only 79 cells are left, so 80
    // characters move.
    const Case cases[] = {
        {.name = "too long for the rest of the row",
         .start_column = 75,
         .length = 10,
         .first_cell = {2, 1}},
        {.name = "exactly to the last column",
         .start_column = 75,
         .length = 6,
         .first_cell = {1, 75}},
        {.name = "one past the last column", .start_column = 75, .length = 7, .first_cell = {2, 1}},
        {.name = "wider than the screen", .start_column = 75, .length = 100, .first_cell = {1, 75}},
        {.name = "a full row at column 2", .start_column = 2, .length = 80, .first_cell = {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(80, 25);
        ondrel::runtime::console_move_to_column(s.console, c.start_column);
        ASSERT_EQ(s.console.column(), c.start_column);
        ondrel::runtime::console_write_text(s.console,
                                            Text(static_cast<std::size_t>(c.length), '#'));
        EXPECT_EQ(s.video.grid().at(c.first_cell.row, c.first_cell.column).code, '#');
        // The cell just before the first one in reading order; for column 1 that is column 80 of
        // the row above. It must be blank, or the item began too early.
        const Position before = c.first_cell.column == 1
                                    ? Position{c.first_cell.row - 1, 80}
                                    : Position{c.first_cell.row, c.first_cell.column - 1};
        EXPECT_EQ(s.video.grid().at(before.row, before.column).code, ' ');
    }
}

TEST(Console, EmptyItemNeverEndsTheLine) {
    Screen s(10, 5);
    ondrel::runtime::console_write_text(s.console, Text(9, 'a'));
    ondrel::runtime::console_write_text(s.console, "");
    // Column 10 is the last one, where even a single extra character would fill the row.
    EXPECT_EQ(s.console.cursor(), (Position{1, 10}));
}

TEST(Console, ControlCodesAreStoredAsGlyphs) {
    Screen s(10, 5);
    ondrel::runtime::console_write_text(s.console, "a\r\n\t\x07\x08z");
    const std::string expected = "a\r\n\t\x07\x08z";
    EXPECT_EQ(s.video.grid().row_codes(1).substr(0, expected.size()), expected);
    // All seven codes take one cell each, so the cursor goes from column 1 to column 8 and neither
    // the carriage return nor the line feed moves it elsewhere.
    EXPECT_EQ(s.console.cursor(), (Position{1, 8}));
}

TEST(Console, MoveToColumn) {
    struct Case {
        const char* name;
        int start_column;
        int n;
        Position cursor;
    };
    // The target is worked out before it is compared with the cursor. Values below 1 or above 256
    // become column 1, and the others wrap at the width of 80: 256 less 240 is 16, and 81 becomes
    // 1. If the result is left of the cursor the line ends first, so 0 from column 5 lands on row
    // 2.
    const Case cases[] = {
        {.name = "banner column", .start_column = 1, .n = 4, .cursor = {1, 4}},
        {.name = "already there", .start_column = 4, .n = 4, .cursor = {1, 4}},
        {.name = "left of the cursor ends the line", .start_column = 10, .n = 4, .cursor = {2, 4}},
        {.name = "zero is column 1", .start_column = 5, .n = 0, .cursor = {2, 1}},
        {.name = "negative is column 1", .start_column = 1, .n = -3, .cursor = {1, 1}},
        {.name = "above 256 is column 1", .start_column = 1, .n = 300, .cursor = {1, 1}},
        {.name = "256 wraps to column 16", .start_column = 1, .n = 256, .cursor = {1, 16}},
        {.name = "81 wraps to column 1", .start_column = 3, .n = 81, .cursor = {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(80, 25);
        // Writing one character fewer than the start column puts the cursor there; for column 1
        // the item is empty and moves nothing.
        ondrel::runtime::console_write_text(
            s.console, Text(static_cast<std::size_t>(c.start_column - 1), 'x'));
        ondrel::runtime::console_move_to_column(s.console, c.n);
        EXPECT_EQ(s.console.cursor(), c.cursor);
    }
}

TEST(Console, MoveToColumnInPendingScrollStartsTheNextRow) {
    Screen s(5, 3);
    ondrel::runtime::console_line_end(s.console);
    ondrel::runtime::console_write_text(s.console, "abcde");
    ASSERT_TRUE(s.console.pending_scroll());
    // The pending scroll is carried out once, taking "abcde" to row 1, and the cursor then goes to
    // column 3 of the emptied row 2.
    ondrel::runtime::console_move_to_column(s.console, 3);
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"abcde", "", ""}));
    EXPECT_EQ(s.console.cursor(), (Position{2, 3}));
}

TEST(Console, ClearBlanksEveryRowAndEndsPendingScroll) {
    Screen s(5, 3);
    // The mark is outside the text window, so this test also shows that a clear reaches the last
    // row, which scrolling leaves alone.
    s.video.grid().at(3, 2).code = 'Z';
    ondrel::runtime::console_line_end(s.console);
    // The line end has put the cursor on row 2, the bottom of the window, so this full row leaves
    // a scroll pending when the clear comes.
    ondrel::runtime::console_write_text(s.console, "abcde");
    ondrel::runtime::console_clear(s.console);
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(s.console.cursor(), (Position{1, 1}));
    EXPECT_EQ(s.video.grid().cursor(), (Position{1, 1}));
    EXPECT_EQ(s.video.grid().at(3, 2).attribute, 0x07);
}

TEST(Console, StartOnTheLastRowScrollsTheWindowFirst) {
    // Built without the Screen helper, because the cell and the cursor must be in place before the
    // console starts.
    Video video(5, 3);
    ScriptedKeyboard keys;
    video.grid().at(2, 1).code = 'a';
    video.grid().set_cursor({3, 4});
    Console console(video, keys);
    ondrel::runtime::console_start(console);
    // The cursor was on row 3, outside the window. The scroll takes "a" from row 2 to row 1 and
    // frees row 2 for the cursor.
    EXPECT_EQ(console.cursor(), (Position{2, 1}));
    EXPECT_EQ(screen_rows(video.grid()), (std::vector<std::string>{"a", "", ""}));
}

TEST(Console, AdoptsTheCursorLeftByTeletypeOutput) {
    Screen s(10, 5);
    // This moves only the grid's cursor. The console has a position of its own and must take this
    // one over before it writes, or "x" would not land at row 3, column 6.
    s.video.grid().set_cursor({3, 6});
    ondrel::runtime::console_adopt_hardware_cursor(s.console);
    ondrel::runtime::console_write_text(s.console, "x");
    EXPECT_EQ(s.video.grid().at(3, 6).code, 'x');
    EXPECT_EQ(s.video.grid().cursor(), (Position{3, 7}));
}

}  // namespace
