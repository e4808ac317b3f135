// The view of a screen on a smaller terminal: its size, the notice row, and how it follows
// the cursor (as little as keeps the cursor in view, never beyond the screen).
#include "platform/host/terminal/viewport.hpp"

#include <gtest/gtest.h>

namespace ondrel::platform::terminal {
namespace {

// Checks follow_cursor against a table of earlier views, cursor positions and terminal sizes, then
// size_notice for several widths. Each case starts from its own earlier view, so nothing is
// carried from one case to the next. The expected view gives top and left, counted from 1, the
// rows and columns it covers, and whether a notice row is shown. The second test needs no view and
// looks only at the notice's text.
TEST(Viewport, FollowsTheCursor) {
    struct Case {
        const char* name;
        Viewport before;
        Position cursor;
        int terminal_rows;
        int terminal_columns;
        Viewport view;
        // Left out, it means the last row is in use: a 24-row terminal then shows 23 rows and the
        // notice. When true, rows 1 to 24 fill that terminal, unless the cursor is on row 25.
        bool last_row_blank = false;
    };
    // Moving down or right puts the view's far edge on the cursor: with 19 rows and the cursor on
    // row 24, top is 24 - 19 + 1 = 6. The two directions differ otherwise: top stays while the
    // cursor is inside, but left goes back to 1 as soon as the cursor fits there.
    const Case cases[] = {
        {"large enough: all of it, no notice", {}, {24, 80}, 25, 80, {1, 1, 25, 80, false}},
        {"larger: all of it", {}, {24, 80}, 50, 132, {1, 1, 25, 80, false}},
        {"fewer rows: the last row is the notice", {}, {3, 1}, 20, 80, {1, 1, 19, 80, true}},
        {"the cursor below: the view moves down to it", {}, {24, 1}, 20, 80, {6, 1, 19, 80, true}},
        {"the cursor inside: the view stays",
         {6, 1, 19, 80, true},
         {10, 5},
         20,
         80,
         {6, 1, 19, 80, true}},
        {"the cursor above: the view moves up to it",
         {6, 1, 19, 80, true},
         {2, 5},
         20,
         80,
         {2, 1, 19, 80, true}},
        {"fewer columns: the view moves right", {}, {5, 70}, 25, 60, {1, 11, 24, 60, true}},
        {"never beyond the screen", {}, {25, 80}, 20, 60, {7, 21, 19, 60, true}},
        {"column 0 (a pending scroll) is column 1",
         {1, 11, 24, 60, true},
         {24, 0},
         25,
         60,
         {1, 1, 24, 60, true}},
        {"one row: no room for the notice", {}, {24, 1}, 1, 80, {24, 1, 1, 80, false}},
        {"80x24, last row blank: rows 1-24, no notice",
         {},
         {24, 21},
         24,
         80,
         {1, 1, 24, 80, false},
         true},
        {"80x24, last row in use: the notice", {}, {24, 21}, 24, 80, {2, 1, 23, 80, true}, false},
        {"80x24, the cursor on the blank last row: the notice",
         {},
         {25, 1},
         24,
         80,
         {3, 1, 23, 80, true},
         true},
        {"smaller, last row blank: the view stops at row 24",
         {},
         {24, 1},
         20,
         80,
         {6, 1, 19, 80, true},
         true},
        {"the cursor fits at column 1 again: back to column 1",
         {1, 2, 19, 60, true},
         {6, 21},
         20,
         60,
         {1, 1, 19, 60, true},
         true},
        {"the cursor beyond the view's width: it follows",
         {1, 1, 19, 60, true},
         {6, 61},
         20,
         60,
         {1, 2, 19, 60, true},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Viewport view = follow_cursor(c.before, c.cursor, 25, 80, c.terminal_rows,
                                      c.terminal_columns, c.last_row_blank);
        EXPECT_EQ(view.top, c.view.top);
        EXPECT_EQ(view.left, c.view.left);
        EXPECT_EQ(view.rows, c.view.rows);
        EXPECT_EQ(view.columns, c.view.columns);
        EXPECT_EQ(view.notice, c.view.notice);
    }
}

TEST(Viewport, TheNoticeSaysTheSizeNeededInTheRoomThereIs) {
    for (int room : {79, 40, 20, 11, 5}) {
        SCOPED_TRACE(room);
        const std::string notice = size_notice(25, 80, 20, 60, room);
        EXPECT_LE(notice.size(), static_cast<std::size_t>(room));
        // With a room of 5 only the length is checked; from 11 on the size needed must appear,
        // columns before rows.
        if (room >= 11) {
            EXPECT_NE(notice.find("80x25"), std::string::npos) << notice;
        }
        // The terminal's own size may be dropped at 20 and 11, but not at 40 and 79.
        if (room >= 40) {
            EXPECT_NE(notice.find("60x20"), std::string::npos) << notice;
        }
    }
}

}  // namespace
}  // namespace ondrel::platform::terminal
