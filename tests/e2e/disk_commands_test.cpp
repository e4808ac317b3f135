// End to end in a real terminal (tmux, 80 x 25): "files", "cd"/"curdir"/"exitdir", "rndir" and
// "properties" on a temporary drive, then "del" with a read-only file among the matches,
// which ends the program with its error report left on the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    Tmux() : socket_("ondrel-disk-e2e-" + std::to_string(::getpid())) {}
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

    // Starts the program in the directory; the pane stays when the program ends.
    void start(const std::filesystem::path& directory) const {
        run("new-session -d -s disk -x 80 -y 25 -c " + quoted(directory.string()) + " " +
            quoted(ONDREL_BINARY));
        run("set-option -w -t disk remain-on-exit on");
    }

    std::string screen() const { return run("capture-pane -p -t disk"); }

    void type_line(const std::string& line) const {
        run("send-keys -t disk -l " + quoted(line));
        run("send-keys -t disk Enter");
    }

    // Polls the screen until it shows the text `times` times; false after the time limit.
    bool wait_for_text(const std::string& text, int times = 1) const {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            std::string shown = screen();
            int found = 0;
            for (auto at = shown.find(text); at != std::string::npos;
                 at = shown.find(text, at + 1)) {
                ++found;
            }
            if (found >= times) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Polls until the program has ended (its pane is kept, dead); false after the time limit.
    bool wait_for_end() const {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            if (run("display-message -p -t disk '#{pane_dead}'") == "1\n") {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    std::string socket_;
};

bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

TEST(DiskCommandsInATerminal, ListChangeRenameAndReport) {
    ondrel::testing::TemporaryDirectory drive;
    drive.write_file("README.TXT", std::string(1234, 'r'));
    drive.write_file("old.txt", "o");
    std::filesystem::create_directory(drive.path() / "SUB");
    Tmux tmux;
    tmux.start(drive.path());
    ASSERT_TRUE(tmux.wait_for_text(">")) << tmux.screen();

    tmux.type_line("files");
    ASSERT_TRUE(tmux.wait_for_text("Bytes free")) << tmux.screen();
    EXPECT_TRUE(shows(tmux.screen(), "OLD     .TXT      README  .TXT      SUB         <DIR>\n"))
        << tmux.screen();

    tmux.type_line("cd sub");
    tmux.type_line("curdir");
    ASSERT_TRUE(tmux.wait_for_text("Currend directory is C:\\SUB.")) << tmux.screen();
    tmux.type_line("exitdir");
    tmux.type_line("curdir");
    ASSERT_TRUE(tmux.wait_for_text("Currend directory is C:\\.")) << tmux.screen();

    tmux.type_line("rndir old.txt new.txt");
    tmux.type_line("properties readme.txt");
    ASSERT_TRUE(tmux.wait_for_text("readme.txt is archive.")) << tmux.screen();
    std::string screen = tmux.screen();
    EXPECT_TRUE(shows(screen,
                      "Name of file: readme.txt.\nFile size:  1234 .\n"
                      "Filename: readme.txt\nFile size: 1234\nreadme.txt is archive.\n"))
        << screen;
    EXPECT_FALSE(drive.exists("old.txt"));
    EXPECT_EQ(drive.read_file("NEW.TXT"), "o");

    tmux.type_line("exit");
    ASSERT_TRUE(tmux.wait_for_end()) << tmux.screen();
}

TEST(DiskCommandsInATerminal, DeleteStopsAtAReadOnlyFile) {
    ondrel::testing::TemporaryDirectory drive;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
        drive.write_file(name, "x");
    }
    namespace fs = std::filesystem;
    fs::permissions(drive.path() / "B.TXT",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Tmux tmux;
    tmux.start(drive.path());
    ASSERT_TRUE(tmux.wait_for_text(">")) << tmux.screen();
    tmux.type_line("del *.*");
    ASSERT_TRUE(tmux.wait_for_text("Error 75 at pgm-ctr: ")) << tmux.screen();
    ASSERT_TRUE(tmux.wait_for_end()) << tmux.screen();
    EXPECT_FALSE(drive.exists("A.TXT"));
    EXPECT_TRUE(drive.exists("B.TXT"));
    EXPECT_TRUE(drive.exists("C.TXT"));
}

}  // namespace
