// The view of a screen larger than its terminal. See viewport.hpp.
#include "platform/host/terminal/viewport.hpp"

#include <algorithm>
#include <array>

namespace ondrel::platform::terminal {

namespace {

// The first line moves only as far as keeps `at` between it and its last one.
int follow(int first, int at, int span, int total) {
    // With 23 of 25 rows shown from row 1, a cursor on row 25 gives 25 - 23 + 1 = 3, while one on
    // row 10 moves nothing.
    if (at < first) {
        first = at;
    } else if (at > first + span - 1) {
        first = at - span + 1;
    }
    // Keeps the view from running past the screen's end, even when `first` comes from an earlier
    // view.
    return std::clamp(first, 1, std::max(1, total - span + 1));
}

std::string size_text(int columns, int rows) {
    return std::to_string(columns) + "x" + std::to_string(rows);
}

}  // namespace

Viewport follow_cursor(const Viewport& before, Position cursor, int screen_rows, int screen_columns,
                       int terminal_rows, int terminal_columns, bool last_row_blank) {
    Viewport view;
    const int row = std::clamp(cursor.row, 1, screen_rows);
    const int column = std::clamp(cursor.column, 1, screen_columns);
    // The rows that hold something or the cursor: all of them, or all but a blank last one.
    const int used_rows =
        last_row_blank && row < screen_rows && screen_rows > 1 ? screen_rows - 1 : screen_rows;
    const bool smaller = terminal_rows < used_rows || terminal_columns < screen_columns;
    view.notice = smaller && terminal_rows >= 2;
    view.rows = std::min(screen_rows, view.notice ? terminal_rows - 1 : terminal_rows);
    view.columns = std::min(screen_columns, terminal_columns);
    view.top = follow(before.top, row, view.rows, used_rows);
    view.left =
        column <= view.columns ? 1 : follow(before.left, column, view.columns, screen_columns);
    return view;
}

std::string size_notice(int screen_rows, int screen_columns, int terminal_rows,
                        int terminal_columns, int room) {
    const std::string needed = size_text(screen_columns, screen_rows);
    const std::string here = size_text(terminal_columns, terminal_rows);
    const std::array<std::string, 3> forms = {
        "This terminal is " + here + ": the screen needs " + needed +
            ". The part with the cursor is shown.",
        "Terminal " + here + ": the screen needs " + needed,
        "Needs " + needed,
    };
    // The forms run from longest to shortest, so the first that fits says the most: 40 characters
    // of room take the second form for 60x20 and 80x25.
    for (const std::string& form : forms) {
        if (static_cast<int>(form.size()) <= room) {
            return form;
        }
    }
    // Even the shortest form is cut to fit, and a negative room gives an empty notice.
    return forms.back().substr(0, static_cast<std::size_t>(std::max(0, room)));
}

}  // namespace ondrel::platform::terminal
