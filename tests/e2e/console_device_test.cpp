// End to end in a real terminal (tmux, 80 x 25): "copy" a file of a 60- and a 70-character line
// to DOS's CON. The two lines stay on the terminal's screen, with "Done." and the next prompt
// below them, and the typed text of the next line lands on the prompt row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace {

using ondrel::testing::shell_quoted;
using ondrel::testing::TmuxSession;

TEST(ConsoleDeviceOnTheTerminal, CopiedLinesStayAboveDoneAndThePrompt) {
    const std::string line_60(60, 's');
    const std::string line_70(70, 'l');
    ondrel::testing::TemporaryDirectory drive;
    drive.write_file("W.TXT", line_60 + "\r\n" + line_70 + "\r\n");
    TmuxSession tmux(shell_quoted(ONDREL_BINARY), drive.path().string());
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for(">")) << tmux.screen();
    tmux.type("copy w.txt con");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_for("Done.")) << tmux.screen();
    tmux.type("display after");
    ASSERT_TRUE(tmux.wait_for(">display after")) << tmux.screen();

    std::vector<std::string> rows = tmux.rows();
    std::size_t command = 0;
    while (command < rows.size() && !rows[command].ends_with(">copy w.txt con"))
        ++command;
    ASSERT_LT(command + 5, rows.size()) << tmux.screen();
    EXPECT_EQ(rows[command + 1], "Copying...");
    EXPECT_EQ(rows[command + 2], line_60);
    EXPECT_EQ(rows[command + 3], line_70);
    EXPECT_EQ(rows[command + 4], "Done.");
    EXPECT_TRUE(rows[command + 5].ends_with(">display after")) << tmux.screen();

    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_until([&](const std::vector<std::string>& now) {
        return now.size() > command + 6 && now[command + 6] == "after";
    })) << tmux.screen();
    tmux.type("exit");
    tmux.press("Enter");
    EXPECT_TRUE(tmux.wait_for_end());
}

}  // namespace
