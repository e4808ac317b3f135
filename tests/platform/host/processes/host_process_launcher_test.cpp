// DOS exec on the host: the command tail and its POSIX arguments, the child's directory,
// environment, input and files, its output on the grid, the DOS codes of a start that fails,
// and children that misbehave (signals, floods, strange modes, processes left behind).
#include "platform/host/processes/host_process_launcher.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/video.hpp"
#include "support/background_processes.hpp"
#include "support/start_directory_at.hpp"
#include "support/test_machine.hpp"

namespace {

using ondrel::platform::ChildInput;
using ondrel::platform::CommandTail;
using ondrel::platform::DosError;
using ondrel::platform::Environment;
using ondrel::platform::HostProcessLauncher;
using ondrel::platform::Video;
using ondrel::testing::kill_all;
using ondrel::testing::pids_written;
using ondrel::testing::process_gone;
using ondrel::testing::screen_text;
using ondrel::testing::start_shell_command;
using ondrel::testing::StartDirectoryAt;
using ondrel::testing::TemporaryDirectory;
using ondrel::testing::wait_for_pids;

const std::string interpreter = "/bin/sh";

Environment test_environment(std::vector<std::string> more = {}) {
    more.insert(more.begin(), "PATH=/usr/local/bin:/usr/bin:/bin");
    return Environment(std::move(more));
}

using ondrel::testing::RowLog;

// Runs "/C command" headless on a fresh 80 x 25 grid; the screen afterwards.
struct Launch {
    Video video{80, 25};
    TemporaryDirectory directory;
    StartDirectoryAt start{directory.path().string()};
    DosError error = DosError::none;

    std::string run(const std::string& command,
                    const Environment& environment = test_environment()) {
        HostProcessLauncher launcher(video, ChildInput::none, start);
        error = launcher.exec(interpreter, CommandTail("/C " + command), environment).error();
        return screen_text(video.grid());
    }
};

TEST(CommandTail, BecomesPosixInterpreterArguments) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {.name = "empty: interactive", .text = "", .arguments = {}},
        {.name = "one command", .text = "/C echo a  b", .arguments = {"-c", "echo a  b"}},
        {.name = "lower-case switch", .text = "/c ls", .arguments = {"-c", "ls"}},
        {.name = "switch alone", .text = "/C", .arguments = {"-c", ""}},
        {.name = "blanks kept after the one separator",
         .text = "/C  ls",
         .arguments = {"-c", " ls"}},
        {.name = "code page letters as UTF-8",
         .text = "/C echo \x82\x94",
         .arguments = {"-c", "echo \xc3\xa9\xc3\xb6"}},
        {.name = "other tails: words", .text = "x  y", .arguments = {"x", "y"}},
        {.name = "not the switch", .text = "/Cx", .arguments = {"/Cx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ondrel::platform::interpreter_arguments(CommandTail(c.text)), c.arguments);
    }
}

TEST(ProcessLauncher, ChildRunsInTheDirectoryWithTheEnvironmentAndATerminal) {
    Launch launch;
    const std::string screen = launch.run(
        "pwd; echo \"$GREETING\"; test -t 1 && stty size </dev/tty; test -t 0 || echo no keys",
        test_environment({"GREETING=hello there"}));
    EXPECT_EQ(launch.error, DosError::none);
    EXPECT_EQ(screen, launch.directory.path().string() + "\nhello there\n25 80\nno keys");
}

TEST(ProcessLauncher, EmptyInteractiveTailStartsTheInterpreterWithEmptyInput) {
    Launch launch;
    HostProcessLauncher launcher(launch.video, ChildInput::none, launch.start);
    // sh without arguments reads its commands from the empty input and ends at once.
    DosError error = launcher.exec(interpreter, CommandTail(), test_environment()).error();
    EXPECT_EQ(error, DosError::none);
    EXPECT_EQ(launch.run("cat; echo input ended"), "input ended");
}

TEST(ProcessLauncher, TerminalInputPassesTheUsersKeysRawToTheChild) {
    // Standard input stands in for the user's terminal: what is typed reaches the interactive
    // interpreter through its terminal, which echoes it and turns CR into a line end.
    std::array<int, 2> keys{};
    ASSERT_EQ(::pipe(keys.data()), 0);
    const int saved_input = ::dup(STDIN_FILENO);
    ASSERT_GE(saved_input, 0);
    ASSERT_EQ(::dup2(keys[0], STDIN_FILENO), STDIN_FILENO);
    const std::string typed = "echo $((6 * 7)) > answer.txt\rexit\r";
    ASSERT_EQ(::write(keys[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    Video video(80, 25);
    TemporaryDirectory directory;
    StartDirectoryAt start(directory.path().string());
    HostProcessLauncher launcher(video, ChildInput::terminal, start);
    const DosError error = launcher.exec(interpreter, CommandTail(), test_environment()).error();
    ::dup2(saved_input, STDIN_FILENO);
    ::close(saved_input);
    ::close(keys[0]);
    ::close(keys[1]);
    EXPECT_EQ(error, DosError::none);
    EXPECT_EQ(directory.read_file("answer.txt"), "42\n");
    EXPECT_NE(screen_text(video.grid()).find("echo $((6 * 7)) > answer.txt"), std::string::npos)
        << screen_text(video.grid());
}

TEST(ProcessLauncher, FilesOfTheShellDoNotReachTheChild) {
    Launch launch;
    launch.directory.write_file("open.txt", "x");
    int fd = ::open((launch.directory.path() / "open.txt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 3);
    const std::string screen = launch.run("if [ -e /proc/self/fd/" + std::to_string(fd) +
                                          " ]; then echo open; else echo closed; fi");
    ::close(fd);
    EXPECT_EQ(screen, "closed");
}

TEST(ProcessLauncher, StartFailuresAnswerWithTheirDosCode) {
    TemporaryDirectory scratch;
    const std::string dir = scratch.path().string();
    scratch.write_file("plain.txt", "echo hi\n");
    ::chmod((dir + "/plain.txt").c_str(), 0755 & ~0111);
    scratch.write_file("noformat", std::string("\x7f"
                                               "ELF garbage",
                                               12));
    ::chmod((dir + "/noformat").c_str(), 0755);
    struct Case {
        const char* name;
        std::string program;
        std::string directory;
        DosError error;
    };
    const Case cases[] = {
        {.name = "missing program",
         .program = dir + "/none",
         .directory = dir,
         .error = DosError::file_not_found},
        {.name = "missing directory",
         .program = dir + "/no/sh",
         .directory = dir,
         .error = DosError::path_not_found},
        {.name = "relative, missing in the directory",
         .program = "none",
         .directory = dir,
         .error = DosError::file_not_found},
        {.name = "not executable",
         .program = dir + "/plain.txt",
         .directory = dir,
         .error = DosError::access_denied},
        {.name = "a directory", .program = dir, .directory = dir, .error = DosError::access_denied},
        {.name = "no executable format",
         .program = dir + "/noformat",
         .directory = dir,
         .error = DosError::access_denied},
        {.name = "empty name", .program = "", .directory = dir, .error = DosError::file_not_found},
        {.name = "start directory gone",
         .program = interpreter,
         .directory = dir + "/gone",
         .error = DosError::path_not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Video video(80, 25);
        StartDirectoryAt start(c.directory);
        HostProcessLauncher launcher(video, ChildInput::none, start);
        EXPECT_EQ(launcher.exec(c.program, CommandTail("/C echo ran"), test_environment()).error(),
                  c.error);
        EXPECT_EQ(screen_text(video.grid()), "");
    }
}

TEST(ProcessLauncher, ShellSurvivesSignalsMeantForTheChild) {
    // The child signals its parent, this test, the way a job-control or broken-pipe signal
    // meant for the child's job would reach it.
    Launch launch;
    const std::string screen = launch.run(
        "kill -INT $PPID; kill -QUIT $PPID; kill -TSTP $PPID; kill -PIPE $PPID; echo alive");
    EXPECT_EQ(launch.error, DosError::none);
    EXPECT_EQ(screen, "alive");
    // The child's own signals are at their defaults again: it can be interrupted.
    Launch interrupted;
    EXPECT_EQ(interrupted.run("kill -INT $$; echo not interrupted"), "");
}

void on_signal(int) {}

// The kernel's form of a signal's handling, for the C library's own signals, which its
// sigaction refuses (a process may still be started with them ignored).
struct KernelSignalAction {
    void (*handler)(int) = SIG_DFL;
    unsigned long flags = 0;
    void (*restorer)() = nullptr;
    std::uint64_t mask = 0;
};

TEST(ProcessLauncher, TheProgramStartsWithEverySignalAtItsDefault) {
    // The shell ignores some signals (one of the C library's own among them), handles others
    // and blocks one; the program sees none of that (a handler would be reset by exec, an
    // ignored or blocked signal would not).
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction handle = {};
    handle.sa_handler = on_signal;
    struct sigaction saved_usr1 = {};
    struct sigaction saved_usr2 = {};
    struct sigaction saved_rt = {};
    ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &saved_usr1), 0);
    ASSERT_EQ(::sigaction(SIGUSR2, &handle, &saved_usr2), 0);
    ASSERT_EQ(::sigaction(SIGRTMIN + 3, &ignore, &saved_rt), 0);
    KernelSignalAction ignored_by_kernel;
    ignored_by_kernel.handler = SIG_IGN;
    KernelSignalAction saved_library{};
    constexpr int library_signal = 33;
    ASSERT_EQ(::syscall(SYS_rt_sigaction, library_signal, &ignored_by_kernel, &saved_library,
                        sizeof saved_library.mask),
              0);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGALRM);
    sigset_t saved_mask;
    ::sigprocmask(SIG_BLOCK, &blocked, &saved_mask);
    Launch launch;
    const std::string screen =
        launch.run("exec sed -n '/^Sig[BIC]/s/[[:space:]]/ /p' /proc/self/status");
    ::sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    ::sigaction(SIGUSR1, &saved_usr1, nullptr);
    ::sigaction(SIGUSR2, &saved_usr2, nullptr);
    ::sigaction(SIGRTMIN + 3, &saved_rt, nullptr);
    ::syscall(SYS_rt_sigaction, library_signal, &saved_library, nullptr, sizeof saved_library.mask);
#if ONDREL_SPAWN_START
    // posix_spawn's child ignores the C library's own two signals (32, 33) where the shell
    // handles them, so that no handler can run in the memory it shares with the shell; the
    // ignoring lasts past the exec. Only the builds that start children so (ThreadSanitizer's)
    // have it.
    const char* const library_ignored = "0000000180000000";
#else
    const char* const library_ignored = "0000000000000000";
#endif
    EXPECT_EQ(screen, std::string("SigBlk: 0000000000000000\nSigIgn: ") + library_ignored +
                          "\nSigCgt: 0000000000000000");
}

TEST(ProcessLauncher, ChildEndedBySignalOrLeavingStrangeModes) {
    struct Case {
        const char* name;
        std::string command;
        std::string screen;
    };
    const Case cases[] = {
        {.name = "killed", .command = "echo before; kill -9 $$; echo after", .screen = "before"},
        {.name = "raw mode, no echo, hidden cursor, alternate screen",
         .command = "stty raw -echo </dev/tty; printf 'left\\033[?25l\\033[?1049hfull'",
         .screen = "left"},
        {.name = "stopped: it goes on",
         .command = "kill -STOP $$; echo resumed",
         .screen = "resumed"},
        {.name = "scroll region and colours left on",
         .command = "printf '\\033[5;10r\\033[41mred'",
         .screen = "red"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch launch;
        EXPECT_EQ(launch.run(c.command), c.screen);
        EXPECT_EQ(launch.error, DosError::none);
        EXPECT_TRUE(launch.video.grid().cursor_visible());
    }
}

TEST(ProcessLauncher, NothingTheChildStartedOutlivesTheLaunch) {
    // Each command leaves processes behind, writes their numbers into "pids" and ends;
    // "settled N" waits until N numbers are written (a command tail holds 127 characters).
    const std::string settled =
        "settled() { while [ \"$(cat pids 2>/dev/null | wc -l)\" -lt $1 ]; do sleep 0.01; "
        "done; }\n";
    struct Case {
        const char* name;
        std::string command;
        std::size_t processes;
    };
    const Case cases[] = {
        {.name = "a job in its own process group",
         .command = "set -m; sleep 100 & echo $! >> pids",
         .processes = 1},
        {.name = "in its own session",
         .command = "setsid sh -c 'echo $$ >> pids; exec sleep 100' & settled 1",
         .processes = 1},
        {.name = "ignoring the hang-up",
         .command = "trap '' HUP; sleep 100 & echo $! >> pids",
         .processes = 1},
        {.name = "nohup",
         .command = "nohup sleep 100 > /dev/null 2>&1 & echo $! >> pids",
         .processes = 1},
        {.name = "an orphan of a daemon that forked twice",
         .command = "(sh -c 'echo $$ >> pids; exec sleep 100' &); settled 1",
         .processes = 1},
        {.name = "stopped",
         .command = "sh -c 'echo $$ >> pids; kill -STOP $$; exec sleep 100' & settled 1",
         .processes = 1},
        {.name = "a tree in its own session ignoring the hang-up",
         .command = "setsid sh -c 'trap \"\" HUP; sleep 100 & echo $! >> pids; echo $$ >> "
                    "pids; wait' & settled 2",
         .processes = 2},
        {.name = "writing for ever, ignoring the hang-up",
         .command = "trap '' HUP; (while echo more; do :; done) & echo $! >> pids",
         .processes = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Launch launch;
        launch.directory.write_file("settled", settled);
        launch.run(". ./settled; " + c.command);
        EXPECT_EQ(launch.error, DosError::none);
        const std::vector<pid_t> pids = pids_written(launch.directory);
        EXPECT_EQ(pids.size(), c.processes);
        for (pid_t pid : pids) {
            EXPECT_TRUE(process_gone(pid)) << "process " << pid << " outlived the launch";
        }
        kill_all(pids);
    }
}

TEST(ProcessLauncher, ProcessesOfTheShellFromBeforeTheLaunchAreLeftAlone) {
    // A process the shell started itself before the launch (as a printer command is) is not
    // the launch's, nor is what it starts.
    TemporaryDirectory elsewhere;
    const pid_t own = start_shell_command("sleep 100 & echo $! > pids; wait", elsewhere);
    ASSERT_GT(own, 0);
    const pid_t owns = wait_for_pids(elsewhere, 1)[0];
    Launch launch;
    EXPECT_EQ(launch.run("sleep 100 & echo $! > pids; echo started"), "started");
    const std::vector<pid_t> launched = pids_written(launch.directory);
    ASSERT_EQ(launched.size(), 1U);
    EXPECT_TRUE(process_gone(launched[0]));
    EXPECT_FALSE(process_gone(own));
    EXPECT_FALSE(process_gone(owns));
    kill_all({own, owns, launched[0]});
    int status = 0;
    ::waitpid(own, &status, 0);
}

TEST(ProcessLauncher, FloodOfOutputReachesTheGridAndTheRowObserverInOrder) {
    Launch launch;
    RowLog log;
    launch.video.grid().set_row_observer(&log);
    const std::string screen = launch.run("seq 1 5000");
    EXPECT_EQ(launch.error, DosError::none);
    std::vector<std::string> all = log.rows;
    for (int row = 1; row <= 25; ++row) {
        std::string text = launch.video.grid().row_codes(row);
        text.erase(text.find_last_not_of(' ') + 1);
        all.push_back(text);
    }
    // Every number once, in order, then the empty row of the cursor.
    ASSERT_EQ(all.size(), 5001u);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(all[static_cast<std::size_t>(i)], std::to_string(i + 1));
    }
    EXPECT_EQ(all.back(), "");
    EXPECT_EQ(launch.video.grid().cursor(), (ondrel::platform::Position{25, 1}));
}

}  // namespace
