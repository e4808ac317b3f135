// The user's keys as a child program reads them: the child sets its key modes, says it is
// ready, and logs the bytes it reads from its terminal (in raw mode); the keys are typed on the
// shell's standard input (standing in for the user's terminal) once it is ready, and reach it
// encoded for its modes and for the terminfo entry of its TERM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/environment.hpp"
#include "platform/host/processes/host_process_launcher.hpp"
#include "platform/host/terminal/terminal_child_keys.hpp"
#include "platform/video.hpp"
#include "support/start_directory_at.hpp"
#include "support/test_machine.hpp"

namespace {

using ondrel::platform::ChildInput;
using ondrel::platform::CommandTail;
using ondrel::platform::DosError;
using ondrel::platform::Environment;
using ondrel::platform::HostProcessLauncher;
using ondrel::platform::Video;
using ondrel::platform::terminal::TerminalChildKeys;
using ondrel::testing::StartDirectoryAt;
using ondrel::testing::TemporaryDirectory;

// Standard input replaced by a pipe for the length of a test.
class TypedInput {
  public:
    TypedInput() {
        saved_ = ::dup(STDIN_FILENO);
        if (::pipe(ends_) == 0) {
            ::dup2(ends_[0], STDIN_FILENO);
        }
    }
    ~TypedInput() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    TypedInput(const TypedInput&) = delete;
    TypedInput& operator=(const TypedInput&) = delete;
    void type(const std::string& bytes) const {
        EXPECT_EQ(::write(ends_[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

  private:
    int saved_ = -1;
    int ends_[2] = {-1, -1};
};

// The bytes the child read after setting modes, for typed keys.
std::string read_by_child(const std::string& term, const std::string& modes,
                          const std::string& typed, std::size_t expected_length) {
    TemporaryDirectory directory;
    TypedInput input;
    std::thread typist([&] {
        for (int i = 0; i < 1000 && !std::filesystem::exists(directory.path() / "ready"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        input.type(typed);
    });
    Video video(80, 25);
    StartDirectoryAt start(directory.path().string());
    TerminalChildKeys keys({});
    HostProcessLauncher launcher(video, ChildInput::terminal, start, &keys);
    const std::string command = "stty raw -echo; printf '" + modes + "'; touch ready; head -c " +
                                std::to_string(expected_length) + " > read.bin";
    const DosError error = launcher
                               .exec("/bin/sh", CommandTail("/C " + command),
                                     Environment({"PATH=/usr/bin:/bin", "TERM=" + term}))
                               .error();
    typist.join();
    EXPECT_EQ(error, DosError::none);
    return directory.read_file("read.bin");
}

TEST(ChildKeys, TheChildReadsEachKeyInItsModesAndEntry) {
    struct Case {
        const char* name;
        const char* term;
        std::string modes;  // what the child writes first
        std::string typed;
        std::string expected;
    };
    const Case cases[] = {
        {"Up, no mode set", "xterm-256color", "", "\x1b[A", "\x1b[A"},
        {"Up, application cursor keys", "xterm-256color", "\\033[?1h", "\x1b[A", "\x1bOA"},
        {"Up, application cursor keys set and reset", "xterm-256color", "\\033[?1h\\033[?1l",
         "\x1b[A", "\x1b[A"},
        {"keypad 0, keypad transmit", "xterm-256color", "\\033=", "\x1bOp", "\x1bOp"},
        {"keypad 0, numeric keypad", "xterm-256color", "\\033=\\033>", "\x1bOp", "0"},
        {"Home and End, screen", "screen", "\\033[?1h\\033=", "\x1b[H\x1b[F", "\x1b[1~\x1b[4~"},
        {"F1, Linux console", "linux", "", "\x1bOP", "\x1b[[A"},
        {"a full reset puts the modes back", "xterm-256color", "\\033[?1h\\033c", "\x1b[A",
         "\x1b[A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_by_child(c.term, c.modes, c.typed, c.expected.size()), c.expected);
    }
}

}  // namespace
