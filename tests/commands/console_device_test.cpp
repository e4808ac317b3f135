// Text file commands writing to DOS's own console device in whole runs. CON (by any of its
// names) writes through the BIOS teletype, as "CONS:" does, and the shell's console goes on
// below what it wrote: the copied lines stay on the screen, with the message and the next
// prompt under them, also when the teletype scrolls the screen at the bottom.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/shell_harness.hpp"

namespace {

using ondrel::testing::ShellHarness;

const std::string prompt = "07:05:09 03-09-2003>";
const std::string line_60(60, 's');
const std::string line_70(70, 'l');

// The rows from the command row on, the row of the hardware cursor (from 1) and the bottom row,
// which only a clear may touch.
struct Tail {
    std::vector<std::string> rows;
    int cursor_row = 0;
    std::string bottom_row;
};

Tail run_to_tail(const std::vector<std::string>& lines) {
    ShellHarness harness;
    harness.drive.write_file("W.TXT", line_60 + "\r\n" + line_70 + "\r\n");
    std::filesystem::create_directory(harness.drive.path() / "SUB");
    harness.type_lines(lines);
    EXPECT_EQ(harness.run(), 0);
    std::vector<std::string> rows = harness.rows();
    Tail tail;
    tail.bottom_row = rows.back();
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    const std::string& command = lines.back();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == prompt + command) {
            tail.rows.assign(rows.begin() + static_cast<long>(i), rows.end());
            break;
        }
    }
    tail.cursor_row = harness.test.video.grid().cursor().row;
    return tail;
}

TEST(ConsoleDevice, WhatACopyToTheConsoleLeavesOnTheScreen) {
    struct Case {
        std::string command;
        std::string message;
    };
    const Case cases[] = {
        {.command = "copy w.txt con", .message = "Copying..."},
        {.command = "COPY W.TXT CON", .message = "Copying..."},
        {.command = "copy w.txt con.txt", .message = "Copying..."},
        {.command = "copy w.txt con:", .message = "Copying..."},
        {.command = "copy w.txt c:con", .message = "Copying..."},
        {.command = "copy w.txt c:\\con", .message = "Copying..."},
        {.command = "copy w.txt sub\\con.log", .message = "Copying..."},
        {.command = "duplicate w.txt con", .message = "Duplicating..."},
        {.command = "copy w.txt cons:", .message = "Copying..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Tail tail = run_to_tail({c.command});
        const std::vector<std::string> expected = {
            prompt + c.command, c.message, line_60, line_70, "Done.", prompt};
        EXPECT_EQ(tail.rows, expected);
        EXPECT_EQ(tail.cursor_row, 6 + 5);
    }
}

TEST(ConsoleDevice, TheTeletypeScrollAtTheBottomKeepsEveryLine) {
    // Enough empty lines that the copy starts on the last row of the text window.
    std::vector<std::string> lines(19, "");
    lines.emplace_back("copy w.txt con");
    Tail tail = run_to_tail(lines);
    const std::vector<std::string> expected = {
        prompt + "copy w.txt con", "Copying...", line_60, line_70, "Done.", prompt};
    EXPECT_EQ(tail.rows, expected);
    EXPECT_EQ(tail.cursor_row, 24);
    EXPECT_EQ(tail.bottom_row, "");
}

}  // namespace
