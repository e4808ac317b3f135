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
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/program_run.hpp"
#include "support/test_machine.hpp"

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
// with the environment strings given; sends keys once it has started, if any.
Outcome run_on_terminal(const TemporaryDirectory& drive, std::vector<std::string> environment,
                        const std::string& keys = "") {
    Outcome outcome;
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return outcome;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    termios before{};
    ::tcgetattr(slave, &before);
    RunningProgram program(
        {.directory = drive.path(), .environment = std::move(environment), .terminal = slave});
    if (!keys.empty()) {
        // The keys go once the prompt is on the screen.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (outcome.sent.find('>') == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            outcome.sent += read_ready(master, 100);
        }
        EXPECT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    const ProgramOutcome end = program.wait_for_end();
    outcome.status = end.status;
    outcome.sent += read_ready(master, 0);
    outcome.errors = end.errors;
    termios after{};
    ::tcgetattr(slave, &after);
    outcome.modes_kept = before.c_iflag == after.c_iflag && before.c_oflag == after.c_oflag &&
                         before.c_lflag == after.c_lflag &&
                         std::memcmp(before.c_cc, after.c_cc, sizeof before.c_cc) == 0;
    ::close(master);
    ::close(slave);
    return outcome;
}

// A terminfo database in the drive holding one entry without cursor addressing.
bool compile_entry_without_cursor_addressing(const TemporaryDirectory& drive) {
    drive.write_file("nocup.src",
                     "nocup|a printing terminal,\n\tam, cols#80, lines#25,\n"
                     "\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,\n");
    return run_program({.program = "tic",
                        .arguments = {"-o", "terminfo", "nocup.src"},
                        .directory = drive.path()})
               .status == 0;
}

TEST(TerminalRefusal, TerminalsThatCannotTakeTheScreenAreRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        bool own_entry;  // TERM names the entry compiled into the drive
    };
    const Case cases[] = {
        {.name = "TERM=dumb", .own_entry = false},
        {.name = "no cursor addressing", .own_entry = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory drive;
        std::vector<std::string> environment = {"TERM=dumb"};
        if (c.own_entry) {
            if (!compile_entry_without_cursor_addressing(drive)) {
                continue;  // no tic on this system
            }
            environment = {"TERMINFO=" + (drive.path() / "terminfo").string(), "TERM=nocup"};
        }
        const Outcome outcome = run_on_terminal(drive, environment);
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
    const Outcome outcome = run_on_terminal(drive, {"TERM=xterm"}, "exit\r");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.sent.find("Tavrimo Ondrel"), std::string::npos);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_TRUE(outcome.modes_kept);
}

}  // namespace
}  // namespace ondrel::testing
