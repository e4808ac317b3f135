// The program in terminals smaller than its screen (tmux): the most common size, 80 x 24,
// shows rows 1 to 24 with no notice while the screen's last row is blank, and the notice
// once a program has drawn there; a narrower terminal's view comes back to column 1 as soon
// as the cursor fits there, so the clock at the start of the prompt is never cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace ondrel::testing {
namespace {

const std::regex prompt_row(R"(\d\d:\d\d:\d\d \d\d-\d\d-\d{4}>.*)");

std::string binary() {
    return shell_quoted(ONDREL_BINARY);
}

bool holds(const std::vector<std::string>& rows, const std::string& text) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

TEST(TerminalSizes, EightyByTwentyFourShowsTheTextWindowWithNoNotice) {
    TemporaryDirectory drive;
    TmuxSession session(binary(), drive.path().string(), 80, 24);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for("Tavrimo Ondrel")) << session.screen();
    // Enough lines to scroll the text window: its last row is the terminal's last row.
    for (int i = 1; i <= 30; ++i) {
        session.type("display line " + std::to_string(i));
        session.press("Enter");
    }
    session.type("display last");
    ASSERT_TRUE(session.wait_until([](const std::vector<std::string>& rows) {
        return rows.size() == 24 && rows[23].ends_with(">display last") &&
               std::regex_match(rows[23], prompt_row);
    })) << session.screen();
    std::vector<std::string> rows = session.rows();
    EXPECT_EQ(rows[22], "line 30");
    EXPECT_EQ(rows[20], "line 29");
    EXPECT_FALSE(holds(rows, "80x25")) << session.screen();

    // A program draws in the screen's last row: now the notice says what is not shown.
    session.press("Enter");
    session.type("run printf '\\033[25;1fbottom\\033[1;1f'");
    session.press("Enter");
    ASSERT_TRUE(session.wait_until([](const std::vector<std::string>& now) {
        return now.size() == 24 && now[23].find("80x25") != std::string::npos;
    })) << session.screen();
}

TEST(TerminalSizes, ANarrowViewComesBackToColumnOneWhenTheCursorFits) {
    TemporaryDirectory drive;
    TmuxSession session(binary(), drive.path().string(), 60, 20);
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for("needs 80x25")) << session.screen();
    const std::string long_text(50, 'x');
    session.type("display " + long_text);
    // The typed line goes past the terminal's last column: the view moves right with it.
    ASSERT_TRUE(session.wait_until([](const std::vector<std::string>& rows) {
        return std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
            return row.ends_with("xxxxxxxxxx") && !std::regex_match(row, prompt_row);
        });
    })) << session.screen();
    session.press("Enter");
    session.type("display next");
    ASSERT_TRUE(session.wait_until([](const std::vector<std::string>& rows) {
        return std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
            return row.ends_with(">display next") && std::regex_match(row, prompt_row);
        });
    })) << session.screen();
}

}  // namespace
}  // namespace ondrel::testing
