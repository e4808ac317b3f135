// The dispatcher's pass over a table of recording rows: every row tested on every line in table
// order, arguments cut from their columns, the three-way choice, the second keyword of a row,
// and a flow other than the next test ending the pass.
#include "shell/dispatcher.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"
#include "support/shell_harness.hpp"

namespace {

using ondrel::shell::CommandRow;
using ondrel::shell::Flow;
using ondrel::shell::Shell;
using ondrel::shell::TestKind;
using ondrel::shell::Text;

// Shared by the recording handlers and the tests. It lives as long as the program, so a test
// clears it before a pass, or entries of an earlier line would be counted again.
std::vector<std::string> calls;

// Row and Result are template arguments, so each row gets a plain function of its own without
// captured state. An entry reads "row:argument": "3:te x" means that row 3 ran with "te x".
template <int Row, Flow Result = Flow::next_test>
Flow record(Shell&, const Text& argument) {
    calls.push_back(std::to_string(Row) + ":" + argument);
    return Result;
}

// The number after the kind is the column, counted from 1, where the argument starts; a line that
// ends before it gives an empty one. Column 5 of "delete x" gives "te x", column 8 gives "x". The
// rows with 0 record an empty argument.
constexpr auto rows = std::to_array<CommandRow>({
    {1, "time", {}, TestKind::whole_line_choice, 0, record<1>, Flow::next_test},
    {2, "date", {}, TestKind::whole_line_choice, 0, record<2>, Flow::next_test},
    {3, "del", {}, TestKind::left_part, 5, record<3>, Flow::next_test},
    {4, "delete", {}, TestKind::left_part, 8, record<4>, Flow::next_test},
    {5, "open", {}, TestKind::left_part, 6, record<5, Flow::banner>, Flow::banner},
    {6, "list", "view", TestKind::left_part, 6, record<6>, Flow::next_test},
    {7, "put", {}, TestKind::left_part, 6, record<7>, Flow::next_test},
    {8, "d", {}, TestKind::left_part, 0, record<8>, Flow::next_test},
    {9, "exit", {}, TestKind::whole_line, 0, record<9, Flow::end>, Flow::end},
});

// Members are built in this order and each needs the one before: the runtime takes the harness's
// machine, the shell takes the runtime.
struct DispatcherTest : ::testing::Test {
    ondrel::testing::ShellHarness harness;
    ondrel::runtime::Runtime runtime{harness.machine};
    Shell shell{runtime, {}};
};

TEST_F(DispatcherTest, RunsEveryMatchingRowInTableOrder) {
    struct Case {
        const char* line;
        std::vector<std::string> calls;
        Flow flow = Flow::next_test;
    };
    // "date" shows that a choice row does not stop later rows: row 2 runs, then row 8, whose
    // keyword "d" is a left part of the line.
    const Case cases[] = {
        {.line = "", .calls = {}},
        {.line = "time", .calls = {"1:"}},
        {.line = "time ", .calls = {}},
        {.line = "date", .calls = {"2:", "8:"}},
        {.line = "delete x", .calls = {"3:te x", "4:x", "8:"}},
        {.line = "delx", .calls = {"3:", "8:"}},
        {.line = "de", .calls = {"8:"}},
        {.line = "list a.txt", .calls = {"6:a.txt"}},
        {.line = "view a.txt", .calls = {"6:a.txt"}},
        {.line = "put hello", .calls = {"7:ello"}},
        {.line = "put", .calls = {"7:"}},
        {.line = "putting", .calls = {"7:ng"}},
        {.line = "open x", .calls = {"5:x"}, .flow = Flow::banner},
        {.line = "exit", .calls = {"9:"}, .flow = Flow::end},
        {.line = "exit now", .calls = {}},
        {.line = "TIME", .calls = {}},  // the pass sees command_line as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        calls.clear();
        shell.state.command_line = c.line;
        EXPECT_EQ(ondrel::shell::dispatch(shell, rows), c.flow);
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(DispatcherTest, TheChoiceRunsAtMostOneOfItsRows) {
    // Two choice rows with the same keyword: only the first runs.
    constexpr auto twins = std::to_array<CommandRow>({
        {1, "cls", {}, TestKind::whole_line_choice, 0, record<1>, Flow::next_test},
        {2, "cls", {}, TestKind::whole_line_choice, 0, record<2>, Flow::next_test},
        {3, "cls", {}, TestKind::whole_line, 0, record<3>, Flow::next_test},
    });
    calls.clear();
    shell.state.command_line = "cls";
    ondrel::shell::dispatch(shell, twins);
    // Row 3 has the same keyword but is a plain whole_line row, outside the choice, so it still
    // runs.
    EXPECT_EQ(calls, (std::vector<std::string>{"1:", "3:"}));
}

}  // namespace
