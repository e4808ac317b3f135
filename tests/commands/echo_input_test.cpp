// "display", "put", "get" and ";" in whole runs: the argument columns, the fit rule on the
// echoed item, and the entry of "get".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/shell_harness.hpp"

namespace {

using ondrel::testing::banner_text;
using ondrel::testing::ShellHarness;

const std::string prompt = "07:05:09 03-09-2003>";

TEST(EchoInput, WhatEachLineShows) {
    struct Case {
        std::string line;
        std::string shown;  // the rows between the entry row and the next prompt
    };
    const Case cases[] = {
        {.line = "display Hello", .shown = "hello\n"},
        {.line = "display", .shown = "\n"},
        {.line = "displayx", .shown = "\n"},
        {.line = "displayed", .shown = "d\n"},
        {.line = "display  two spaces", .shown = " two spaces\n"},
        {.line = "display a\tb\x07", .shown = "a\tb\x07\n"},
        {.line = "put hello", .shown = "ello\n"},
        {.line = "put  hello", .shown = "hello\n"},
        {.line = "put", .shown = "\n"},
        {.line = "put ", .shown = "\n"},
        {.line = "put x", .shown = "\n"},
        {.line = "put xy", .shown = "y\n"},
        {.line = "putting", .shown = "ng\n"},
        {.line = "display " + std::string(80, 'a'), .shown = std::string(80, 'a') + "\n\n"},
        {.line = "display " + std::string(85, 'b'), .shown = std::string(80, 'b') + "\nbbbbb\n"},
        {.line = ";", .shown = ""},
        {.line = "; display x", .shown = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ShellHarness harness;
        harness.type_lines({c.line});
        harness.run();
        // An entry longer than the prompt row wraps; screen rows hold at most 80 codes.
        std::string entry = prompt + c.line;
        std::string wrapped;
        for (std::size_t i = 0; i < entry.size(); i += 80) {
            std::string row = entry.substr(i, 80);
            row.erase(row.find_last_not_of(' ') + 1);  // the screen rows drop trailing blanks
            wrapped += row + "\n";
        }
        if (entry.size() % 80 == 0) {
            wrapped += "\n";
        }
        EXPECT_EQ(harness.screen(), banner_text() + wrapped + c.shown + prompt);
    }
}

TEST(EchoInput, GetWaitsForOneEntryAndShowsNothing) {
    struct Case {
        std::vector<std::string> lines;
        std::string shown;
    };
    const Case cases[] = {
        {.lines = {"get", "abc"}, .shown = prompt + "get\nabc\n" + prompt},
        {.lines = {"get anything", ""}, .shown = prompt + "get anything\n\n" + prompt},
        // The entry of "get" is a field like any other, and is never run as a command.
        {.lines = {"get", "exit, time"}, .shown = prompt + "get\nexit, time\n" + prompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        ShellHarness harness;
        harness.type_lines(c.lines);
        harness.run();
        EXPECT_EQ(harness.screen(), banner_text() + c.shown);
    }
}

}  // namespace
