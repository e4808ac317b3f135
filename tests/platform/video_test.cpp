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
    grid.scroll_up(1, 2, 7);
    EXPECT_EQ(grid.row_codes(1), "b   ");
    EXPECT_EQ(grid.row_codes(2), "    ");
    EXPECT_EQ(grid.row_codes(3), "z   ");
    EXPECT_EQ(recorder.rows, std::vector<std::string>{"a"});
    EXPECT_EQ(grid.take_window_scrolls(), 1);
    EXPECT_EQ(grid.take_window_scrolls(), 0);
}

TEST(CellGrid, ClearingReportsRowsDownToTheLastUsedOne) {
    CellGrid grid(4, 4);
    RowLog recorder;
    grid.set_row_observer(&recorder);
    grid.at(2, 2).code = 'x';
    grid.clear_rows(1, 4, 7);
    EXPECT_EQ(recorder.rows, (std::vector<std::string>{"", " x"}));
    EXPECT_EQ(grid.row_codes(2), "    ");
}

}  // namespace
