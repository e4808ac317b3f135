// A full-screen program started from the shell in a real terminal (tmux): `less` turns on
// application cursor keys and keypad transmit, and the user's Down, End and Home keys (sent by
// tmux in its normal cursor mode, since the user's terminal is never switched) reach it in the
// forms its terminfo entry names for those modes: each Down scrolls one line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace ondrel::testing {
namespace {

TEST(ChildKeysInTerminal, LessScrollsByTheKeysTheUserTypes) {
    TemporaryDirectory drive;
    std::string text;
    for (int i = 1; i <= 200; ++i) {
        text += "row " + std::to_string(i) + "\n";
    }
    drive.write_file("long.txt", text);
    TmuxSession session("exec env COMSPEC=/bin/sh LESS= LESSKEYIN= " + shell_quoted(ONDREL_BINARY),
                        drive.path().string());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for(">")) << session.screen();
    session.type("run less long.txt");
    session.press("Enter");
    ASSERT_TRUE(session.wait_until([](const std::vector<std::string>& rows) {
        return !rows.empty() && rows[0] == "row 1";
    })) << session.screen();
    const auto top_is = [&](const std::string& row) {
        return session.wait_until(
            [&](const std::vector<std::string>& rows) { return !rows.empty() && rows[0] == row; },
            5000);
    };
    for (int i = 0; i < 3; ++i) {
        session.press("Down");
    }
    EXPECT_TRUE(top_is("row 4")) << session.screen();
    session.press("End");
    EXPECT_TRUE(session.wait_until([](const std::vector<std::string>& rows) {
        return rows.size() >= 24 && rows[23] == "row 200";
    })) << session.screen();
    session.press("Home");
    EXPECT_TRUE(top_is("row 1")) << session.screen();
    session.type("q");
    EXPECT_TRUE(session.wait_for(">")) << session.screen();
}

}  // namespace
}  // namespace ondrel::testing
