// End to end in a real terminal (tmux, 80 x 25): «run» output staying on the shell's screen
// above the next prompt, «execute» with the interpreter worked in interactively and left with
// "exit", and Ctrl+C interrupting the child and not the shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace {

using ondrel::testing::shell_quoted;
using ondrel::testing::TemporaryDirectory;
using ondrel::testing::TmuxSession;

// The program in dir with the POSIX shell as its interpreter and a prompt of its own.
std::string program_command() {
    return "exec env COMSPEC=/bin/sh PS1='child> ' " + shell_quoted(ONDREL_BINARY);
}

bool is_prompt(const std::string& row) {
    // "hh:mm:ss mm-dd-yyyy>" and nothing typed after it.
    return row.size() == 20 && row[2] == ':' && row[5] == ':' && row[8] == ' ' && row[19] == '>';
}

// The row index holding text exactly, or -1.
int row_of(const std::vector<std::string>& rows, const std::string& text) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == text) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

TEST(LaunchInTerminal, RunLeavesItsOutputAboveTheNextPrompt) {
    TemporaryDirectory dir;
    TmuxSession tmux(program_command(), dir.path().string());
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_until([](const auto& rows) {
        return rows.size() > 5 && is_prompt(rows[5]);
    })) << tmux.screen();
    tmux.type("run echo hello");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_until([](const auto& rows) {
        int at = row_of(rows, "hello");
        return at > 0 && at + 1 < static_cast<int>(rows.size()) &&
               rows[static_cast<std::size_t>(at - 1)].ends_with(">run echo hello") &&
               is_prompt(rows[static_cast<std::size_t>(at + 1)]);
    })) << tmux.screen();
}

TEST(LaunchInTerminal, ExecuteWorksInTheInterpreterAndComesBackToTheBanner) {
    TemporaryDirectory dir;
    TmuxSession tmux(program_command(), dir.path().string());
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("Free to copy and share")) << tmux.screen();
    tmux.type("display before");
    tmux.press("Enter");
    tmux.type("execute");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_for("child>")) << tmux.screen();
    tmux.type("echo typed in the child > proof.txt; echo written");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_until([](const auto& rows) { return row_of(rows, "written") >= 0; }))
        << tmux.screen();
    tmux.type("exit");
    tmux.press("Enter");
    // The screen is cleared and the banner and first prompt are all that is on it.
    ASSERT_TRUE(tmux.wait_until([](const auto& rows) {
        int used = 0;
        for (const std::string& row : rows) {
            if (!row.empty()) {
                ++used;
            }
        }
        return rows.size() > 5 && rows[1].find("Tavrimo Ondrel") != std::string::npos &&
               is_prompt(rows[5]) && used == 4;
    })) << tmux.screen();
    EXPECT_EQ(dir.read_file("proof.txt"), "typed in the child\n");
}

TEST(LaunchInTerminal, CtrlCInterruptsTheChildNotTheShell) {
    TemporaryDirectory dir;
    TmuxSession tmux(program_command(), dir.path().string());
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for("Free to copy and share")) << tmux.screen();
    tmux.type("run echo started; sleep 60; echo finished");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_until([](const auto& rows) { return row_of(rows, "started") >= 0; }))
        << tmux.screen();
    tmux.press("C-c");
    // The shell's next prompt follows where the interrupted child left the cursor, long before
    // the sleep would have ended.
    ASSERT_TRUE(tmux.wait_until([](const auto& rows) {
        int at = row_of(rows, "started");
        return at >= 0 && at + 1 < static_cast<int>(rows.size()) &&
               rows[static_cast<std::size_t>(at + 1)].ends_with(">");
    })) << tmux.screen();
    tmux.type("display alive");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_until([](const auto& rows) { return row_of(rows, "alive") >= 0; }))
        << tmux.screen();
    EXPECT_EQ(row_of(tmux.rows(), "finished"), -1) << tmux.screen();
}

}  // namespace
