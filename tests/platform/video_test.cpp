/*
 * Exercises the grid of character cells through scrolling, clearing and writing runs of codes.
 * Rows and columns count from 1, and a grid is built with its width before its height. Rows that
 * leave by a scroll or a clear reach the registered observer, whose log the tests compare as text
 * without trailing blanks. Window scrolls are also counted until the count is taken.
 */
#include "platform/video.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_machine.hpp"

namespace {

using ondrel::platform::CellGrid;
using ondrel::testing::RowLog;

TEST(CellGrid, ScrollingTheWindowKeepsTheLastRowAndCountsScrolls) {
    CellGrid grid(4, 3);
    RowLog recorder;
    grid.set_row_observer(&recorder);
    grid.at(1, 1).code = 'a';
    grid.at(2, 1).code = 'b';
    grid.at(3, 1).code = 'z';
    // Only rows 1 and 2 move: a leaves and goes to the observer, b rises to row 1, row 2 turns
    // blank and z stays in row 3.
    grid.scroll_up(1, 2, 7);
    EXPECT_EQ(grid.row_codes(1), "b   ");
    EXPECT_EQ(grid.row_codes(2), "    ");
    EXPECT_EQ(grid.row_codes(3), "z   ");
    EXPECT_EQ(recorder.rows, std::vector<std::string>{"a"});
    EXPECT_EQ(grid.take_window_scrolls(), 1);
    // Taking the count resets it, so a second take without a scroll between gives 0.
    EXPECT_EQ(grid.take_window_scrolls(), 0);
}

// Many scrolls of windows of every size, against a plain copy of the rows moved one by one:
// every row keeps its own cells and attributes, and the rows outside a window stay put.
TEST(CellGrid, RepeatedScrollsOfAnyWindowMoveWholeRows) {
    constexpr int width = 5;
    constexpr int height = 6;
    CellGrid grid(width, height);
    std::vector<std::string> model(height, std::string(width, ' '));
    // Writes the grid and the model alike, with a different code in each column, so a row shifted
    // sideways would show as well as one misplaced.
    auto write_row = [&](int row, char code) {
        for (int column = 1; column <= width; ++column) {
            grid.at(row, column) = {static_cast<std::uint8_t>(code + column), 0x07};
            model[row - 1][column - 1] = static_cast<char>(code + column);
        }
    };
    for (int row = 1; row <= height; ++row) {
        write_row(row, static_cast<char>('A' + 5 * row));
    }
    int step = 0;
    for (int top = 1; top <= height; ++top) {
        for (int bottom = top; bottom <= height; ++bottom) {
            grid.scroll_up(top, bottom, 0x1E);
            model.erase(model.begin() + (top - 1));
            // The erase has already shortened the model by one, so index bottom - 1 is the
            // window's last row, or the end when the window reaches row 6.
            model.insert(model.begin() + (bottom - 1), std::string(width, ' '));
            // Refilling the blank row keeps later scrolls from moving only blanks.
            write_row(bottom, static_cast<char>('a' + step++ % 20));
            for (int row = 1; row <= height; ++row) {
                ASSERT_EQ(grid.row_codes(row), model[row - 1])
                    << "row " << row << " after scrolling " << top << ".." << bottom;
            }
        }
    }
    // The blank row a scroll brings in has the attribute asked for.
    grid.scroll_up(2, 4, 0x1E);
    EXPECT_EQ(grid.at(4, 3).code, 0x20);
    EXPECT_EQ(grid.at(4, 3).attribute, 0x1E);
}

TEST(CellGrid, CodesPutInARunTakeOneAttributeAndNoCellBeyond) {
    const std::string codes = "ABCDEFGHIJKLMNOPQRS\x01\xFF";
    for (std::size_t count = 0; count <= codes.size(); ++count) {
        SCOPED_TRACE(count);
        // One spare cell lies on each side of the longest run, so a write before the first or past
        // the last cell shows up.
        std::vector<ondrel::platform::Cell> cells(codes.size() + 2, {'.', 0x07});
        ondrel::platform::put_codes(cells.data() + 1, codes.data(), count, 0x1E);
        EXPECT_EQ(cells[0].code, '.');
        for (std::size_t k = 0; k < count; ++k) {
            EXPECT_EQ(cells[k + 1].code, static_cast<std::uint8_t>(codes[k]));
            EXPECT_EQ(cells[k + 1].attribute, 0x1E);
        }
        for (std::size_t k = count + 1; k < cells.size(); ++k) {
            EXPECT_EQ(cells[k].code, '.');
            EXPECT_EQ(cells[k].attribute, 0x07);
        }
    }
}

TEST(CellGrid, ClearingReportsRowsDownToTheLastUsedOne) {
    CellGrid grid(4, 4);
    RowLog recorder;
    grid.set_row_observer(&recorder);
    grid.at(2, 2).code = 'x';
    grid.clear_rows(1, 4, 7);
    // Row 1 is reported though empty, because row 2 below it is in use; rows 3 and 4 are not. The
    // outer parentheses keep the macro from splitting at the comma.
    EXPECT_EQ(recorder.rows, (std::vector<std::string>{"", " x"}));
    EXPECT_EQ(grid.row_codes(2), "    ");
}

}  // namespace
