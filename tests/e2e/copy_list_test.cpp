// End to end in a real terminal (tmux, 80 x 25): "copy" a text file, then "list" the copy, and
// read the bytes of the copy and the screen back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "support/test_machine.hpp"

namespace {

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
    Tmux() : socket_("ondrel-chan-e2e-" + std::to_string(::getpid())) {}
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

    // True when the command succeeds.
    bool succeeds(const std::string& arguments) const {
        std::string command =
            "tmux -L " + socket_ + " -f /dev/null " + arguments + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    std::string screen() const { return run("capture-pane -p"); }

    // Polls the screen until the condition holds; false after the time limit.
    bool wait_for(const std::function<bool(const std::string&)>& condition,
                  std::chrono::seconds limit = std::chrono::seconds(30)) const {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (condition(screen()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool wait_for_text(const std::string& text) const {
        return wait_for([&](const std::string& s) { return s.find(text) != std::string::npos; });
    }

  private:
    std::string socket_;
};

TEST(CopyThenList, TheCopyHasCrLfLinesAndListShowsThem) {
    ondrel::testing::TemporaryDirectory drive;
    drive.write_file("SOURCE.TXT",
                     "first line\rsecond line\nstill second\r\nthird line\x1a"
                     "gone");
    Tmux tmux;
    tmux.run("new-session -d -x 80 -y 25 -c " + quoted(drive.path().string()) + " " +
             quoted(ONDREL_BINARY));
    // The prompt: a clock line ending in ">".
    ASSERT_TRUE(tmux.wait_for([](const std::string& s) {
        return s.find(">\n") != std::string::npos;
    })) << tmux.screen();
    tmux.run("send-keys 'copy source.txt copy.txt' Enter");
    ASSERT_TRUE(tmux.wait_for_text("Done.")) << tmux.screen();
    EXPECT_EQ(drive.read_file("COPY.TXT"),
              "first line\r\nsecond line\nstill second\r\nthird line\r\n");

    tmux.run("send-keys 'list copy.txt' Enter");
    ASSERT_TRUE(tmux.wait_for_text("third line")) << tmux.screen();
    std::string screen = tmux.screen();
    std::size_t first = screen.find("first line\n");
    std::size_t second = screen.find("second line");
    std::size_t third = screen.find("third line\n");
    ASSERT_NE(first, std::string::npos) << screen;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // The LF inside the second line is a glyph on the same row, not a line break.
    EXPECT_NE(screen.find("second line\u25d9still second"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("gone"), std::string::npos) << screen;

    tmux.run("send-keys exit Enter");
    EXPECT_TRUE(tmux.wait_for([&](const std::string&) { return !tmux.succeeds("has-session"); }));
}

}  // namespace
