// The command table: the shell's whole vocabulary as data, one row per keyword test in the
// order the tests run. Each row: its number in the chain, the keyword (row 12 has a second one,
// tried when the first fails), the kind of test, the argument column (0 where the command takes
// no argument), the handler, and where control may go after it besides the next test.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "shell/shell.hpp"

namespace ondrel::shell {

enum class TestKind : std::uint8_t {
    whole_line_choice,  // the whole line equals the keyword; at most one row of the choice runs
    left_part,          // the left part of the line, of the keyword's length, equals it
    whole_line,         // the whole line equals the keyword
};

struct CommandRow {
    int number = 0;
    std::string_view keyword;
    std::string_view other_keyword;  // tried when keyword fails; empty for all rows but one
    TestKind test = TestKind::left_part;
    int argument_column = 0;  // 1-based column of command_line; 0 for no argument
    CommandHandler handler = nullptr;
    Flow then = Flow::next_test;  // the flow the handler may ask for besides the next test
};

inline constexpr std::size_t command_rows_total = 31;

// The rows built into this program, in chain order.
std::span<const CommandRow> command_table();

}  // namespace ondrel::shell
