// The command table as data. Rows are written in chain order, one line each, with their number;
// every row is tested on every line. Argument columns are the keyword length plus 2, except
// "put" (6: the character after the separator is dropped too) and "time="/"date=" (6: right
// behind the sign).
#include "shell/command_table.hpp"

#include <array>

#include "commands/clock_screen.hpp"
#include "commands/directory_management.hpp"
#include "commands/echo_input.hpp"
#include "commands/program_launch.hpp"
#include "commands/properties.hpp"
#include "commands/script_channel.hpp"
#include "commands/text_files.hpp"

namespace ondrel::shell {

namespace {

// Runs for the "exit" row and needs neither the shell nor the argument: run_cycle returns on
// Flow::end, and run_shell then calls normal_end, so nothing is closed here. The flow must be the
// one its row names, which dispatch asserts.
Flow end_program(Shell&, const Text&) {
    return Flow::end;
}

using enum TestKind;

// One line can match several rows. "properties a.txt" matches rows 4 and 27, each cutting "a.txt"
// from column 12, so the first report comes before the second. Row 12 can share column 6 between
// its two keywords because "list" and "view" both have four letters. "exit" is tested against the
// whole line, so "exitdir" runs row 15 without ending the program.
constexpr auto rows = std::to_array<CommandRow>({
    {1, "time", {}, whole_line_choice, 0, commands::show_time, Flow::next_test},
    {2, "date", {}, whole_line_choice, 0, commands::show_date, Flow::next_test},
    {3, "cls", {}, whole_line_choice, 0, commands::clear_screen, Flow::next_test},
    {4, "properties", {}, left_part, 12, commands::properties_first_report, Flow::next_test},
    {5, "files", {}, left_part, 0, commands::list_files, Flow::next_test},
    {6, "del", {}, left_part, 5, commands::delete_matching_files, Flow::next_test},
    {7, "delete", {}, left_part, 8, commands::delete_matching_files, Flow::next_test},
    {8, "erase", {}, left_part, 7, commands::delete_matching_files, Flow::next_test},
    {9, "execute", {}, left_part, 9, commands::execute_program, Flow::banner},
    {10, "open", {}, left_part, 6, commands::execute_program, Flow::banner},
    {11, "run", {}, left_part, 5, commands::run_program, Flow::next_test},
    {12, "list", "view", left_part, 6, commands::list_file, Flow::next_test},
    {13, "dir", {}, left_part, 5, commands::change_to_directory, Flow::next_test},
    {14, "cd", {}, left_part, 4, commands::change_to_directory, Flow::next_test},
    {15, "exitdir", {}, left_part, 0, commands::exit_directory, Flow::next_test},
    {16, "print", {}, left_part, 7, commands::print_file, Flow::next_test},
    {17, "move", {}, left_part, 6, commands::move_file, Flow::next_test},
    {18, "get", {}, left_part, 5, commands::get_input, Flow::next_test},
    {19, "curdir", {}, left_part, 0, commands::show_current_directory, Flow::next_test},
    {20, "duplicate", {}, left_part, 11, commands::duplicate_file, Flow::next_test},
    {21, "copy", {}, left_part, 6, commands::copy_file, Flow::next_test},
    {22, "display", {}, left_part, 9, commands::display_text, Flow::next_test},
    {23, "do", {}, left_part, 4, commands::run_script, Flow::lower_casing},
    {24, "put", {}, left_part, 6, commands::display_text, Flow::next_test},
    {25, "fopen,r", {}, left_part, 9, commands::open_on_free_channel, Flow::next_test},
    {26, "rndir", {}, left_part, 7, commands::rename_named_file, Flow::next_test},
    {27, "properties", {}, left_part, 12, commands::properties_second_report, Flow::next_test},
    {28, "time=", {}, left_part, 6, commands::set_time, Flow::next_test},
    {29, "date=", {}, left_part, 6, commands::set_date, Flow::next_test},
    {30, ";", {}, left_part, 0, commands::comment_line, Flow::next_test},
    {31, "exit", {}, whole_line, 0, end_program, Flow::end},
});

// Walks the rows once, holding each number against the one before it. Gaps pass here: 1, 2, 4
// would be accepted. The row count asserted below rules them out, since 31 rising numbers between
// 1 and 31 can only be 1 to 31.
constexpr bool rows_in_chain_order() {
    // Starting from 0 makes a first row that was left at the default number 0 fail.
    int previous = 0;
    for (const CommandRow& row : rows) {
        // "Not greater" refuses a repeated number as well as a swapped pair. An empty keyword is
        // refused because a left_part row would then compare no characters at all.
        if (row.number <= previous || row.number > static_cast<int>(command_rows_total) ||
            row.keyword.empty()) {
            return false;
        }
        previous = row.number;
    }
    return true;
}

// Checked while compiling, so a misnumbered row stops the build. A new row also needs
// command_rows_total raised in the header.
static_assert(rows_in_chain_order(),
              "command rows must be numbered from 1 to command_rows_total in chain order");
// Numbered in order and command_rows_total of them: every row of the chain is there, each once.
static_assert(rows.size() == command_rows_total, "the chain has command_rows_total rows");

}  // namespace

// The span refers to the constant array itself, which lives for the whole run, so callers may keep
// it.
std::span<const CommandRow> command_table() {
    return rows;
}

}  // namespace ondrel::shell
