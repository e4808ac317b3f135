// End to end in a real terminal (tmux, 80 x 25): «run» output staying on the shell's screen
// above the next prompt, «execute» with the interpreter worked in interactively and left with
// "exit" (a job left in its background ending with it), and Ctrl+C interrupting the child and
// not the shell. Headless: what a launched command or a printer command leaves running does not
// outlive it, checked by process number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/background_processes.hpp"
#include "support/program_run.hpp"
#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace {

using ondrel::testing::kill_all;
using ondrel::testing::pids_written;
using ondrel::testing::process_gone;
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
    tmux.type("echo typed in the child > proof.txt; sleep 100 & echo $! > pids; echo written");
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
    // The job started in the background of the interpreter ended with it.
    const std::vector<pid_t> pids = pids_written(dir);
    ASSERT_EQ(pids.size(), 1U);
    EXPECT_TRUE(process_gone(pids[0]));
    kill_all(pids);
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

// Runs the program headless in dir on the lines, with the POSIX shell as its interpreter and
// the environment strings given; its transcript, with standard error in it.
std::string headless_run(const TemporaryDirectory& dir, const std::string& lines,
                         std::vector<std::string> environment = {}) {
    environment.insert(environment.begin(), "COMSPEC=/bin/sh");
    const ondrel::testing::ProgramOutcome outcome =
        ondrel::testing::run_program({.directory = dir.path(),
                                      .input = lines,
                                      .environment = std::move(environment),
                                      .errors_with_output = true});
    EXPECT_EQ(outcome.status, 0);
    return outcome.output;
}

TEST(LaunchHeadless, WhatALaunchedCommandLeftIsGoneWhenItEnds) {
    // Each line leaves a process behind that writes its number into a file of its own; the
    // last line looks for them from a later launch.
    TemporaryDirectory dir;
    const std::string lines =
        "run bash -c 'set -m; sleep 100 & echo $! > p1'\n"
        "run (setsid sh -c 'echo $$ > p2; exec sleep 100' &); while [ ! -s p2 ]; do sleep "
        "0.01; done\n"
        "run nohup sleep 100 > /dev/null 2>&1 & echo $! > p3\n"
        "run cat p1 p2 p3 > pids; for p in $(cat pids); do kill -0 $p 2> /dev/null && echo "
        "alive; done; echo looked\n";
    const std::string transcript = headless_run(dir, lines);
    const std::vector<pid_t> pids = pids_written(dir);
    EXPECT_EQ(pids.size(), 3U) << transcript;
    EXPECT_NE(transcript.find("\nlooked\n"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("\nalive\n"), std::string::npos) << transcript;
    for (pid_t pid : pids) {
        EXPECT_TRUE(process_gone(pid)) << "process " << pid << " outlived the shell";
    }
    kill_all(pids);
}

TEST(LaunchHeadless, APrinterCommandIsWaitedForAtTheEndAndAFailureIsAnError) {
    struct Case {
        const char* name;
        std::string command;
        std::string end;  // how the transcript ends
    };
    const Case cases[] = {
        {.name = "printed", .command = "cat > printed", .end = "Done.\n"},
        {.name = "failed", .command = "cat > printed; exit 2", .end = "Error 57 at pgm-ctr:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        dir.write_file("A.TXT", "page\r\n");
        const std::string printer = "|sleep 100 & echo $! > pids; " + c.command;
        const std::string transcript =
            headless_run(dir, "copy a.txt lpt1:\n", {"ONDREL_LPT1=" + printer});
        EXPECT_EQ(dir.read_file("printed"), "page\r\n");
        const std::size_t end = transcript.rfind(c.end);
        EXPECT_NE(end, std::string::npos) << transcript;
        const std::vector<pid_t> pids = pids_written(dir);
        ASSERT_EQ(pids.size(), 1U);
        EXPECT_TRUE(process_gone(pids[0])) << "the printer's job outlived the shell";
        kill_all(pids);
    }
}

}  // namespace
