// A terminal that cannot take the screen is refused before anything is sent: the program on
// a pseudo-terminal with TERM=dumb, or with an entry that has no cursor addressing, says so
// on standard error and ends with exit status 2, and not one byte reaches the terminal, whose
// modes stay as they were. The same harness with an xterm shows the screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace ondrel::testing {
namespace {

struct Outcome {
    int status = -1;
    std::string sent;    // what reached the terminal
    std::string errors;  // standard error
    bool modes_kept = false;
};

std::string read_ready(int fd, int wait_ms) {
    std::string bytes;
    char buffer[4096];
    for (;;) {
        pollfd in{fd, POLLIN, 0};
        ssize_t got = 0;
        if (::poll(&in, 1, wait_ms) <= 0 || (got = ::read(fd, buffer, sizeof buffer)) <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// Runs the program on a fresh pseudo-terminal (its controlling terminal, input and output)
// with the settings given; sends keys once it has started, if any.
Outcome run_on_terminal(const TemporaryDirectory& drive, const std::string& settings,
                        const std::string& keys = "") {
    Outcome outcome;
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int errors[2] = {-1, -1};
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0 || ::pipe(errors) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return outcome;
    }
    termios before{};
    ::tcgetattr(slave, &before);
    const std::string command = "cd " + shell_quoted(drive.path().string()) + " && " + settings +
                                " exec " + shell_quoted(ONDREL_BINARY);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::dup2(errors[1], 2);
        ::close(master);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(errors[1]);
    if (!keys.empty()) {
        // The keys go once the prompt is on the screen.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (outcome.sent.find('>') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            outcome.sent += read_ready(master, 100);
        }
        EXPECT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.sent += read_ready(master, 0);
    outcome.errors = read_ready(errors[0], 0);
    termios after{};
    ::tcgetattr(slave, &after);
    outcome.modes_kept = before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
                         before.c_lflag == after.c_lflag &&
                         std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0;
    ::close(errors[0]);
    ::close(master);
    ::close(slave);
    return outcome;
}

// A terminfo database in the drive holding one entry without cursor addressing.
bool compile_entry_without_cursor_addressing(const TemporaryDirectory& drive) {
    drive.write_file("nocup.src",
                     "nocup|a printing terminal,\n\tam, cols#80, lines#25,\n"
                     "\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,\n");
    const std::string command = "cd " + shell_quoted(drive.path().string()) +
                                " && tic -o terminfo nocup.src >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TEST(TerminalRefusal, TerminalsThatCannotTakeTheScreenAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        std::string settings;
    };
    const Case cases[] = {
        {.name = "TERM=dumb", .settings = "TERM=dumb"},
        {.name = "no cursor addressing", .settings = "TERMINFO=\"$PWD/terminfo\" TERM=nocup"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory drive;
        if (c.settings.find("nocup") != std::string::npos &&
            !compile_entry_without_cursor_addressing(drive)) {
            continue;  // no tic on this system
        }
        const Outcome outcome = run_on_terminal(drive, c.settings);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.sent, "");
        EXPECT_TRUE(outcome.modes_kept);
        EXPECT_NE(outcome.errors.find("cannot move its cursor"), std::string::npos)
            << outcome.errors;
        EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << "one line";
    }
}

TEST(TerminalRefusal, AnXtermTakesTheScreen) {
    TemporaryDirectory drive;
    const Outcome outcome = run_on_terminal(drive, "TERM=xterm", "exit\r");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.sent.find("Tavrimo Ondrel"), std::string::npos);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_TRUE(outcome.modes_kept);
}

}  // namespace
}  // namespace ondrel::testing
