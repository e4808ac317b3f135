// One pass over the command table. The keyword tests use the text primitives on the lower-cased
// command_line; a matching row gets its argument cut from its column (empty when the line is
// shorter). A handler that asks for anything but the next test ends the pass at once.
#include "shell/dispatcher.hpp"

#include <cassert>

namespace ondrel::shell {

namespace {

using runtime::left_part;
using runtime::substring_from;
using runtime::text_length;
using runtime::texts_equal;

bool left_part_matches(const Text& line, std::string_view keyword) {
    const Text key(keyword);
    return texts_equal(left_part(line, text_length(key), runtime::Place::keyword_test), key);
}

bool row_matches(const CommandRow& row, const Text& line) {
    if (row.test != TestKind::left_part) {
        return texts_equal(line, Text(row.keyword));
    }
    if (left_part_matches(line, row.keyword)) {
        return true;
    }
    return !row.other_keyword.empty() && left_part_matches(line, row.other_keyword);
}

}  // namespace

Flow dispatch(Shell& shell, std::span<const CommandRow> rows) {
    bool choice_taken = false;
    for (const CommandRow& row : rows) {
        if (row.test == TestKind::whole_line_choice && choice_taken) {
            continue;
        }
        // Commands that return normally leave command_line alone; every test sees the line the
        // pass began with.
        const Text& line = shell.state.command_line;
        if (!row_matches(row, line)) {
            continue;
        }
        if (row.test == TestKind::whole_line_choice) {
            choice_taken = true;
        }
        const Text argument = row.argument_column > 0 ? substring_from(line, row.argument_column,
                                                                       runtime::Place::argument_cut)
                                                      : Text();
        const Flow flow = row.handler(shell, argument);
        // A row says which way out of the chain its handler may take.
        assert(flow == Flow::next_test || flow == row.then);
        if (flow != Flow::next_test) {
            return flow;
        }
    }
    return Flow::next_test;
}

Flow dispatch(Shell& shell) {
    return dispatch(shell, command_table());
}

}  // namespace ondrel::shell
