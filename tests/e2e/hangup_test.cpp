// Ends from outside in a real terminal (tmux, 80 x 25), in the middle of work: SIGHUP while
// "list" is showing a long file, the terminal itself going away (its pane killed) during a
// "list", and SIGTERM while a child runs. The program must end at once, put the terminal's
// modes back where the terminal is still there, and take no child with it into the
// background: the child is hung up when the shell goes. SIGINT and SIGQUIT while a child
// runs wait for the child's end, then end the program. The terminal going away while a
// child runs takes with it whatever the child left running, in a session of its own or not.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/background_processes.hpp"
#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace ondrel::testing {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A file that "list" takes many seconds to show (it pauses after every line).
std::string long_file() {
    std::string text;
    for (int i = 1; i <= 5000; ++i) {
        text += "line " + std::to_string(100000 + i).substr(1) + "\r\n";
    }
    return text;
}

bool process_gone(int pid, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (process_ended(pid)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The listing of long_file() is under way past its 30th line. Each row stays on the screen
// for only a few pauses of "list", so the wait is for any such row, not for one of them:
// some row past the 30th is on the screen for as long as the listing runs.
bool listing_past_line_30(const std::vector<std::string>& rows) {
    return std::any_of(rows.begin(), rows.end(), [](const std::string& row) {
        return row.size() == 10 && row.starts_with("line ") && std::atoi(row.c_str() + 5) >= 30;
    });
}

int pid_from(const std::filesystem::path& path) {
    return std::atoi(read_file(path).c_str());
}

// The program, started by an inner shell that writes its process id first; stty -a of the
// terminal before and after.
std::string watched_program() {
    return "ulimit -c 0; stty -a > before; COMSPEC=/bin/sh sh -c 'echo $$ > pid; exec " +
           std::string(ONDREL_BINARY) + "'; stty -a > after; echo ENDED";
}

TEST(HangUp, SighupDuringAListingEndsAtOnceAndPutsTheTerminalBack) {
    TemporaryDirectory drive;
    drive.write_file("BIG.TXT", long_file());
    TmuxSession session(watched_program(), drive.path().string());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for(">")) << session.screen();
    session.type("list big.txt");
    session.press("Enter");
    ASSERT_TRUE(session.wait_until(listing_past_line_30, 30000)) << session.screen();
    const int pid = pid_from(drive.path() / "pid");
    ASSERT_GT(pid, 1);
    ASSERT_EQ(::kill(pid, SIGHUP), 0);
    ASSERT_TRUE(session.wait_for("ENDED")) << session.screen();
    EXPECT_TRUE(process_gone(pid, 5000));
    const std::string screen = session.screen();
    EXPECT_EQ(screen.find("line 05000"), std::string::npos) << "the listing ran to its end";
    const std::string before = read_file(drive.path() / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_file(drive.path() / "after"), before);
}

TEST(HangUp, TerminalGoingAwayDuringAListingEndsTheProgram) {
    TemporaryDirectory drive;
    drive.write_file("BIG.TXT", long_file());
    TmuxSession session(watched_program(), drive.path().string());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for(">")) << session.screen();
    session.type("copy big.txt out.txt");
    session.press("Enter");
    ASSERT_TRUE(session.wait_for("Done.", 30000)) << session.screen();
    session.type("list big.txt");
    session.press("Enter");
    ASSERT_TRUE(session.wait_until(listing_past_line_30, 30000)) << session.screen();
    const int pid = pid_from(drive.path() / "pid");
    ASSERT_GT(pid, 1);
    // The pane goes: its terminal is closed under the program, which is hung up.
    session.tmux("kill-pane -t e2e");
    EXPECT_TRUE(process_gone(pid, 5000)) << "the program outlived its terminal";
    // The copy made before is whole.
    EXPECT_EQ(read_file(drive.path() / "out.txt"), long_file());
}

TEST(HangUp, SigtermDuringAChildEndsBothAndPutsTheTerminalBack) {
    TemporaryDirectory drive;
    TmuxSession session(watched_program(), drive.path().string());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for(">")) << session.screen();
    session.type("run echo $$ > child.pid; echo child running; exec sleep 60");
    session.press("Enter");
    // The row the child wrote, not the typed line that holds the same words.
    ASSERT_TRUE(session.wait_until([](const std::vector<std::string>& rows) {
        return std::find(rows.begin(), rows.end(), "child running") != rows.end();
    })) << session.screen();
    const int pid = pid_from(drive.path() / "pid");
    const int child = pid_from(drive.path() / "child.pid");
    ASSERT_GT(pid, 1);
    ASSERT_GT(child, 1);
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    ASSERT_TRUE(session.wait_for("ENDED")) << session.screen();
    EXPECT_TRUE(process_gone(pid, 5000));
    EXPECT_TRUE(process_gone(child, 5000)) << "the child was left running";
    const std::string before = read_file(drive.path() / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_file(drive.path() / "after"), before);
}

TEST(HangUp, InterruptDuringAChildIsHeldUntilTheChildHasEnded) {
    struct Case {
        const char* name;
        int signal;
    };
    const Case cases[] = {{.name = "SIGINT", .signal = SIGINT},
                          {.name = "SIGQUIT", .signal = SIGQUIT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory drive;
        TmuxSession session(watched_program(), drive.path().string());
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.wait_for(">")) << session.screen();
        session.type(
            "run echo child running; while [ ! -e go ]; do sleep 0.02; done; echo child done");
        session.press("Enter");
        ASSERT_TRUE(session.wait_until([](const std::vector<std::string>& rows) {
            return std::find(rows.begin(), rows.end(), "child running") != rows.end();
        })) << session.screen();
        const int pid = pid_from(drive.path() / "pid");
        ASSERT_GT(pid, 1);
        ASSERT_EQ(::kill(pid, c.signal), 0);
        // The signal is meant for the child's job: the shell waits for the child.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(process_ended(pid)) << "the shell ended while its child ran";
        drive.write_file("go", "");
        ASSERT_TRUE(session.wait_for("ENDED")) << session.screen();
        const std::vector<std::string> rows = session.rows();
        EXPECT_NE(std::find(rows.begin(), rows.end(), "child done"), rows.end())
            << session.screen();
        EXPECT_TRUE(process_gone(pid, 5000));
        const std::string before = read_file(drive.path() / "before");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(read_file(drive.path() / "after"), before);
    }
}

TEST(HangUp, TerminalGoingAwayDuringAChildLeavesNothingRunning) {
    TemporaryDirectory drive;
    drive.write_file("jobs.sh", leftover_jobs);
    TmuxSession session(watched_program(), drive.path().string());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for(">")) << session.screen();
    session.type("run . ./jobs.sh; echo $$ >> pids; echo child running; exec sleep 100");
    session.press("Enter");
    ASSERT_TRUE(session.wait_until([](const std::vector<std::string>& rows) {
        return std::find(rows.begin(), rows.end(), "child running") != rows.end();
    })) << session.screen();
    const std::size_t count = leftover_job_count + 1;
    const std::vector<pid_t> pids = wait_for_pids(drive, count);
    ASSERT_EQ(pids.size(), count);
    const int pid = pid_from(drive.path() / "pid");
    ASSERT_GT(pid, 1);
    session.tmux("kill-pane -t e2e");
    EXPECT_TRUE(process_gone(pid, 5000)) << "the program outlived its terminal";
    // Ended before the program was.
    for (pid_t job : pids) {
        EXPECT_TRUE(process_ended(job)) << "process " << job << " outlived the program";
    }
    kill_all(pids);
}

}  // namespace
}  // namespace ondrel::testing
