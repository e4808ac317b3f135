#include "platform/video.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ondrel::platform::Cell;
using ondrel::platform::CellGrid;
using ondrel::platform::RowObserver;

struct Recorder : RowObserver {
    std::vector<std::string> rows;
    void row_leaving(std::span<const Cell> row) override {
        std::string text;
        for (const Cell& c : row) {
            text.push_back(static_cast<char>(c.code));
        }
        rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
};

TEST(CellGrid, ScrollingTheWindowKeepsTheLastRowAndCountsScrolls) {
    CellGrid grid(4, 3);
    Recorder recorder;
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
    Recorder recorder;
    grid.set_row_observer(&recorder);
    grid.at(2, 2).code = 'x';
    grid.clear_rows(1, 4, 7);
    EXPECT_EQ(recorder.rows, (std::vector<std::string>{"", " x"}));
    EXPECT_EQ(grid.row_codes(2), "    ");
}

}  // namespace
