// End to end in a real terminal (tmux, 80 x 25): «run» output staying on the shell's screen
// above the next prompt, «execute» with the interpreter worked in interactively and left with
// "exit", and Ctrl+C interrupting the child and not the shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_machine.hpp"

namespace {

using ondrel::testing::TemporaryDirectory;

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// A tmux server of this test's own, ended with the test.
class Tmux {
  public:
    Tmux() : socket_("ondrel-launch-e2e-" + std::to_string(::getpid())) {}
    ~Tmux() { run("kill-server"); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    std::string run(const std::string& arguments) const {
        std::string command = "tmux -L " + socket_ + " -f /dev/null " + arguments + " 2>/dev/null";
        std::string output;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            std::array<char, 4096> chunk{};
            std::size_t got;
            while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
                output.append(chunk.data(), got);
            }
            ::pclose(pipe);
        }
        return output;
    }

    // Starts the program in dir with the interpreter named, in an 80 x 25 window.
    bool start(const std::string& dir) const {
        const std::string program = "cd " + quoted(dir) +
                                    " && exec env COMSPEC=/bin/sh PS1='child> ' " +
                                    quoted(ONDREL_BINARY);
        std::string command = "tmux -L " + socket_ + " -f /dev/null new-session -d -x 80 -y 25 " +
                              quoted(program) + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    void type(const std::string& text) const { run("send-keys -l " + quoted(text)); }
    void press(const std::string& key) const { run("send-keys " + key); }

    std::vector<std::string> rows() const {
        std::vector<std::string> rows;
        std::istringstream lines(run("capture-pane -p"));
        for (std::string line; std::getline(lines, line);) {
            rows.push_back(line);
        }
        return rows;
    }
    std::string screen() const { return run("capture-pane -p"); }

    // Polls the screen until the condition holds; false after the time limit.
    bool wait_for(const std::function<bool(const std::vector<std::string>&)>& condition,
                  std::chrono::seconds limit = std::chrono::seconds(20)) const {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (condition(rows())) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool wait_for_text(const std::string& text) const {
        return wait_for([&](const std::vector<std::string>& rows) {
            for (const std::string& row : rows) {
                if (row.find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }

  private:
    std::string socket_;
};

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
    Tmux tmux;
    ASSERT_TRUE(tmux.start(dir.path().string()));
    ASSERT_TRUE(tmux.wait_for([](const auto& rows) {
        return rows.size() > 5 && is_prompt(rows[5]);
    })) << tmux.screen();
    tmux.type("run echo hello");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_for([](const auto& rows) {
        int at = row_of(rows, "hello");
        return at > 0 && at + 1 < static_cast<int>(rows.size()) &&
               rows[static_cast<std::size_t>(at - 1)].ends_with(">run echo hello") &&
               is_prompt(rows[static_cast<std::size_t>(at + 1)]);
    })) << tmux.screen();
}

TEST(LaunchInTerminal, ExecuteWorksInTheInterpreterAndComesBackToTheBanner) {
    TemporaryDirectory dir;
    Tmux tmux;
    ASSERT_TRUE(tmux.start(dir.path().string()));
    ASSERT_TRUE(tmux.wait_for_text("Free to copy and share")) << tmux.screen();
    tmux.type("display before");
    tmux.press("Enter");
    tmux.type("execute");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_for_text("child>")) << tmux.screen();
    tmux.type("echo typed in the child > proof.txt; echo written");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_for([](const auto& rows) { return row_of(rows, "written") >= 0; }))
        << tmux.screen();
    tmux.type("exit");
    tmux.press("Enter");
    // The screen is cleared and the banner and first prompt are all that is on it.
    ASSERT_TRUE(tmux.wait_for([](const auto& rows) {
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
    Tmux tmux;
    ASSERT_TRUE(tmux.start(dir.path().string()));
    ASSERT_TRUE(tmux.wait_for_text("Free to copy and share")) << tmux.screen();
    tmux.type("run echo started; sleep 60; echo finished");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_for([](const auto& rows) { return row_of(rows, "started") >= 0; }))
        << tmux.screen();
    tmux.press("C-c");
    // The shell's next prompt follows where the interrupted child left the cursor, long before
    // the sleep would have ended.
    ASSERT_TRUE(tmux.wait_for([](const auto& rows) {
        int at = row_of(rows, "started");
        return at >= 0 && at + 1 < static_cast<int>(rows.size()) &&
               rows[static_cast<std::size_t>(at + 1)].ends_with(">");
    })) << tmux.screen();
    tmux.type("display alive");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_for([](const auto& rows) { return row_of(rows, "alive") >= 0; }))
        << tmux.screen();
    EXPECT_EQ(row_of(tmux.rows(), "finished"), -1) << tmux.screen();
}

}  // namespace
