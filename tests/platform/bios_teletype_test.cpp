// The BIOS teletype and DOS console output on the grid: control codes, wrap, whole-screen
// scroll with the fill attribute, TAB expansion by DOS's own column counter.
#include "platform/bios_teletype.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/video.hpp"
#include "support/test_machine.hpp"

namespace ondrel::platform {
namespace {

// Drives the two output paths byte by byte over a Video of 80 by 25 cells and compares the cursor,
// the cells and the row text they leave on its grid. The teletype cases go through put, which
// hands each char to teletype_output as an unsigned byte, while the DOS cases write to a
// DosConsoleOutput bound to the same kind of screen. No state passes between tests, as each builds
// its own Video. Grid rows and columns count from 1, but the column that DosConsoleOutput keeps
// counts from 0.
void put(Video& video, const std::string& bytes) {
    for (char c : bytes)
        teletype_output(video, static_cast<std::uint8_t>(c));
}

// Rows count from 1 and the vector from 0, hence the subtraction. The cases expect "AB" for a row
// of 80 cells, so the text comes without its trailing blanks, while leading ones stay.
std::string row_text(const Video& video, int row) {
    return testing::screen_rows(video.grid())[static_cast<std::size_t>(row - 1)];
}

TEST(BiosTeletype, InterpretsOnlyBelBsLfCr) {
    struct Case {
        const char* name;
        std::string bytes;
        Position start;
        Position cursor;
        int row;
        std::string text;
    };
    // The line feed case shows the column rule: "AB" leaves the cursor at column 3, the feed moves
    // it to row 2 in the same column, and C lands there, so the row reads two blanks and C. The
    // string with a NUL gives its length of 4, since the literal alone would end at the NUL; the
    // row text shows that cell as a blank.
    const Case cases[] = {
        {.name = "plain", .bytes = "AB", .start = {1, 1}, .cursor = {1, 3}, .row = 1, .text = "AB"},
        {.name = "bs does not erase",
         .bytes = "AB\bC",
         .start = {1, 1},
         .cursor = {1, 3},
         .row = 1,
         .text = "AC"},
        {.name = "bs stops at column 1",
         .bytes = "\b\bX",
         .start = {3, 1},
         .cursor = {3, 2},
         .row = 3,
         .text = "X"},
        {.name = "cr lf",
         .bytes = "AB\r\nC",
         .start = {1, 1},
         .cursor = {2, 2},
         .row = 2,
         .text = "C"},
        {.name = "lf keeps the column",
         .bytes = "AB\nC",
         .start = {1, 1},
         .cursor = {2, 4},
         .row = 2,
         .text = "  C"},
        {.name = "bel moves nothing",
         .bytes = "A\aB",
         .start = {1, 1},
         .cursor = {1, 3},
         .row = 1,
         .text = "AB"},
        {.name = "tab esc nul are glyphs",
         .bytes = std::string("\t\x1b\0Z", 4),
         .start = {1, 1},
         .cursor = {1, 5},
         .row = 1,
         .text = std::string("\t\x1b Z", 4)},
        {.name = "wrap past the last column",
         .bytes = "XY",
         .start = {4, 80},
         .cursor = {5, 2},
         .row = 5,
         .text = "Y"},
    };
    // A new screen for each case keeps glyphs of an earlier case out of the row text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Video video(80, 25);
        // The start matters for the wrap: from column 80 of row 4, X fills the last cell, Y goes
        // to column 1 of row 5, and the cursor ends at column 2.
        video.grid().set_cursor(c.start);
        put(video, c.bytes);
        EXPECT_EQ(video.grid().cursor(), c.cursor);
        EXPECT_EQ(row_text(video, c.row), c.text);
    }
}

TEST(BiosTeletype, KeepsTheCellAttribute) {
    Video video(80, 25);
    // Set before the write, so the comparison of the whole cell shows that the output replaces the
    // code alone.
    video.grid().at(1, 1).attribute = 0x4E;
    put(video, "X");
    EXPECT_EQ(video.grid().at(1, 1), (Cell{'X', 0x4E}));
}

TEST(BiosTeletype, LineFeedOnTheLastRowScrollsTheWholeScreen) {
    Video video(80, 25);
    video.grid().at(1, 1).code = 'T';
    video.grid().at(2, 1).code = 'S';
    video.grid().at(25, 1).code = 'B';
    // Only the cell under the cursor gets this attribute, so a new bottom row in 0x1F proves that
    // the fill is taken from there and not from column 1.
    video.grid().at(25, 5).attribute = 0x1F;
    video.grid().set_cursor({25, 5});
    put(video, "\n");
    EXPECT_EQ(video.grid().cursor(), (Position{25, 5}));
    // Row 2 has moved up to row 1, and the T that stood there is gone.
    EXPECT_EQ(video.grid().at(1, 1).code, 'S');
    EXPECT_EQ(video.grid().at(24, 1).code, 'B');
    // Every column is checked, because a fill that reached just part of the row would pass a test
    // of one cell.
    for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(video.grid().at(25, column), (Cell{' ', 0x1F})) << column;
    }
}

TEST(DosConsoleOutput, ExpandsTabsByItsOwnColumn) {
    struct Case {
        const char* name;
        std::string bytes;
        int cursor_column;
        int dos_column;
    };
    // A tab runs to the next multiple of 8: after "ab" the counter goes from 2 to 8, after eight
    // letters from 8 to 16. The control codes must keep counter and cursor in step. Had the
    // carriage return left the counter at 3, the tab would write five blanks from column 1 and
    // stop at column 6, not 9.
    const Case cases[] = {
        {.name = "tab at start", .bytes = "\t", .cursor_column = 9, .dos_column = 8},
        {.name = "tab after two", .bytes = "ab\t", .cursor_column = 9, .dos_column = 8},
        {.name = "tab after eight", .bytes = "abcdefgh\t", .cursor_column = 17, .dos_column = 16},
        {.name = "bs counts back", .bytes = "abc\b\t", .cursor_column = 9, .dos_column = 8},
        {.name = "cr resets", .bytes = "abc\r\t", .cursor_column = 9, .dos_column = 8},
        {.name = "lf leaves it", .bytes = "abc\n\t", .cursor_column = 9, .dos_column = 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Video video(80, 25);
        DosConsoleOutput output(&video);
        for (char byte : c.bytes)
            output.write(static_cast<std::uint8_t>(byte));
        EXPECT_EQ(video.grid().cursor().column, c.cursor_column);
        EXPECT_EQ(output.column(), c.dos_column);
    }
}

TEST(DosConsoleOutput, TabWritesBlanksOverOldText) {
    // After the 'a' the tab has seven blanks to write, over columns 2 to 8. The marks in columns 9
    // and 10 survive, and the others would show if the tab only moved the cursor.
    Video video(80, 25);
    for (int column = 1; column <= 10; ++column)
        video.grid().at(1, column).code = '#';
    DosConsoleOutput output(&video);
    output.write('a');
    output.write('\t');
    EXPECT_EQ(row_text(video, 1), "a       ##");
}

}  // namespace
}  // namespace ondrel::platform
