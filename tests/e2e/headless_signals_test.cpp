// A headless run ended by a signal keeps its record: with its input still open, the program
// is sent SIGTERM, SIGHUP, SIGINT or SIGQUIT and must write the transcript (the rows already
// out, then the screen as it stands) before the signal ends it, by that signal. Once while it
// waits for input, where the record must be what the same run ended by the end of its input
// writes; once in the middle of a long listing, where every row must be there once, in order.
// And nothing a launched program or a printer command started may outlive a run so ended:
// every process below the program has ended by the time the program has; nor one ended by a
// crash signal, nor by SIGKILL of the shell or of its keeper (the process started, whose child
// the shell is), also without /proc (a mount namespace with an empty file system over it).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/background_processes.hpp"
#include "support/program_run.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {
namespace {

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string without_clock(const std::string& transcript) {
    static const std::regex clock(R"(\d\d:\d\d:\d\d \d\d-\d\d-\d{4}>)");
    return std::regex_replace(transcript, clock, "<clock>>");
}

// The program in the drive's directory, its input a pipe held open by the test, with the
// environment strings added.
ProgramStart headless_start(const TemporaryDirectory& drive,
                            std::vector<std::string> environment = {}) {
    return {
        .directory = drive.path(), .input_stays_open = true, .environment = std::move(environment)};
}

template <typename Condition>
bool poll_until(Condition condition, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The shell itself: the one child of the process started (its keeper).
pid_t shell_of(const RunningProgram& run) {
    const std::string task =
        "/proc/" + std::to_string(run.pid()) + "/task/" + std::to_string(run.pid());
    return static_cast<pid_t>(std::atoi(read_text(task + "/children").c_str()));
}

// Whether the system call a process is in, as /proc shows it, is its wait for standard input:
// read(2) of descriptor 0, or the poll(2) of one descriptor without a time limit before it.
bool waits_on_input(const std::string& call) {
    return call.rfind(std::to_string(SYS_read) + " 0x0 ", 0) == 0 ||
           (call.rfind(std::to_string(SYS_poll) + " ", 0) == 0 &&
            call.find(" 0x1 0xffffffff") != std::string::npos);
}

// All input taken and the shell blocked waiting for more: it waits at its prompt.
bool waits_for_input(const RunningProgram& run, int timeout_ms) {
    return poll_until(
        [&] {
            const std::string call = "/proc/" + std::to_string(shell_of(run)) + "/syscall";
            return run.input_unread() == 0 && waits_on_input(read_text(call));
        },
        timeout_ms);
}

bool output_holds(const RunningProgram& run, const std::string& text, int timeout_ms) {
    return poll_until([&] { return run.output().find(text) != std::string::npos; }, timeout_ms);
}

// The same input ended by the end of input: what the record of a signal must match.
std::string transcript_at_end_of_input(const std::string& input) {
    TemporaryDirectory drive;
    const ProgramOutcome outcome = run_program({.directory = drive.path(), .input = input});
    EXPECT_EQ(outcome.status, 0);
    return without_clock(outcome.output);
}

struct SignalCase {
    const char* name;
    int signal;
};
const SignalCase signal_cases[] = {
    {.name = "SIGTERM", .signal = SIGTERM},
    {.name = "SIGHUP", .signal = SIGHUP},
    {.name = "SIGINT", .signal = SIGINT},
    {.name = "SIGQUIT", .signal = SIGQUIT},
};

TEST(HeadlessSignals, RecordOfARunWaitingForInput) {
    // Enough lines that rows have scrolled out of the window and the screen is full.
    std::string input;
    for (int i = 1; i <= 15; ++i) {
        input += "display line " + std::to_string(i) + "\n";
    }
    const std::string expected = transcript_at_end_of_input(input);
    ASSERT_NE(expected.find("\nline 1\n"), std::string::npos) << expected;
    for (const SignalCase& c : signal_cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory drive;
        RunningProgram run(headless_start(drive));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.type(input));
        ASSERT_TRUE(waits_for_input(run, 10000));
        ASSERT_TRUE(run.send(c.signal));
        const ProgramOutcome end = run.wait_for_end();
        EXPECT_EQ(end.signal, c.signal) << "status " << end.status;
        EXPECT_EQ(without_clock(end.output), expected);
    }
}

TEST(HeadlessSignals, RecordOfARunCutShortDuringAListing) {
    std::string text;
    for (int i = 1; i <= 20000; ++i) {
        text += "line " + std::to_string(100000 + i).substr(1) + "\r\n";
    }
    for (const SignalCase& c : signal_cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory drive;
        drive.write_file("BIG.TXT", text);
        RunningProgram run(headless_start(drive));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.type("list big.txt\n"));
        // The listing pauses after every line, keeping a processor busy (about 5 ms a line), and
        // a row reaches the transcript once it has left the screen: the first line is out after
        // 26 lines. On a loaded machine the program may get a small share of a processor, so the
        // wait is for that first row, and long.
        ASSERT_TRUE(output_holds(run, "line 00001\n", 120000));
        ASSERT_TRUE(run.send(c.signal));
        const ProgramOutcome end = run.wait_for_end();
        EXPECT_EQ(end.signal, c.signal) << "status " << end.status;
        // The rows out before, then the screen: every line shown once, in order, and the
        // listing cut short.
        std::istringstream rows(without_clock(end.output));
        std::string row;
        int last = 0;
        while (std::getline(rows, row)) {
            if (row.rfind("line ", 0) == 0) {
                ASSERT_EQ(row, "line " + std::to_string(100000 + last + 1).substr(1));
                ++last;
            }
        }
        EXPECT_GE(last, 1);
        EXPECT_LT(last, 20000) << "the listing ran to its end";
    }
}

TEST(HeadlessSignals, NothingStartedOutlivesARunEndedBySignal) {
    // Each launch sources the script of leftover jobs and writes its own number too, then
    // stays: the program is ended while the child runs, or while a printer command's end is
    // waited for.
    struct LaunchCase {
        const char* name;
        std::string line;
        std::string printer;
    };
    const LaunchCase launches[] = {
        {.name = "run",
         .line = "run . ./jobs.sh; echo $$ >> pids; exec sleep 100\n",
         .printer = ""},
        {.name = "printer",
         .line = "copy a.txt lpt1:\n",
         .printer = "ONDREL_LPT1=|. ./jobs.sh; echo $$ >> pids; cat > printed; sleep 100"},
    };
    for (const LaunchCase& launch : launches) {
        for (int number : {SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(launch.name) + " " + ::strsignal(number));
            TemporaryDirectory drive;
            drive.write_file("jobs.sh", leftover_jobs);
            drive.write_file("A.TXT", "page\r\n");
            std::vector<std::string> settings = {"COMSPEC=/bin/sh"};
            if (!launch.printer.empty()) {
                settings.push_back(launch.printer);
            }
            RunningProgram run(headless_start(drive, settings));
            ASSERT_TRUE(run.started());
            ASSERT_TRUE(run.type(launch.line));
            const std::size_t count = leftover_job_count + 1;
            const std::vector<pid_t> pids = wait_for_pids(drive, count);
            ASSERT_EQ(pids.size(), count);
            ASSERT_TRUE(run.send(number));
            const ProgramOutcome end = run.wait_for_end();
            EXPECT_EQ(end.signal, number) << "status " << end.status;
            EXPECT_NE(end.output.find(launch.line.substr(0, 8)), std::string::npos) << end.output;
            for (pid_t pid : pids) {
                EXPECT_TRUE(process_ended(pid)) << "process " << pid << " outlived the program";
            }
            kill_all(pids);
        }
    }
}

// Ended within the time the ending takes.
bool ends_soon(pid_t pid) {
    for (int i = 0; i < 1000 && !process_ended(pid); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return process_ended(pid);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's run-time reads /proc/self/maps for the bounds of the stacks: without /proc it
// reports faults that are none.
constexpr bool sanitizer_needs_proc = true;
#else
constexpr bool sanitizer_needs_proc = false;
#endif

// The sanitizer's options (ASAN, TSAN) as the test has them, with the crash signals left alone.
std::string crash_options(const std::string& sanitizer) {
    const char* now = std::getenv((sanitizer + "_OPTIONS").c_str());
    return sanitizer + "_OPTIONS=" + (now != nullptr ? std::string(now) + ":" : std::string()) +
           "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
}

bool can_hide_proc() {
    return !sanitizer_needs_proc &&
           run_program({.program = "unshare", .arguments = {"-m", "true"}}).status == 0;
}

// The start of headless_start, in a mount namespace of its own with an empty /proc (root only).
ProgramStart without_proc(ProgramStart start) {
    start.program = "unshare";
    start.arguments = {"-m", "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\"", ONDREL_BINARY};
    return start;
}

TEST(HeadlessSignals, NothingStartedOutlivesACrashOrAKill) {
    struct Case {
        const char* name;
        int signal;
        bool to_keeper;  // sent to the process started rather than to the shell
        bool without_proc;
    };
    const Case cases[] = {
        {.name = "SIGSEGV", .signal = SIGSEGV, .to_keeper = false, .without_proc = false},
        {.name = "SIGABRT", .signal = SIGABRT, .to_keeper = false, .without_proc = false},
        {.name = "SIGBUS", .signal = SIGBUS, .to_keeper = false, .without_proc = false},
        {.name = "SIGFPE", .signal = SIGFPE, .to_keeper = false, .without_proc = false},
        {.name = "SIGILL", .signal = SIGILL, .to_keeper = false, .without_proc = false},
        {.name = "SIGKILL of the shell",
         .signal = SIGKILL,
         .to_keeper = false,
         .without_proc = false},
        {.name = "SIGKILL of the keeper",
         .signal = SIGKILL,
         .to_keeper = true,
         .without_proc = false},
        {.name = "SIGSEGV, no /proc", .signal = SIGSEGV, .to_keeper = false, .without_proc = true},
        {.name = "SIGKILL of the shell, no /proc",
         .signal = SIGKILL,
         .to_keeper = false,
         .without_proc = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.without_proc && !can_hide_proc()) {
            continue;  // a mount namespace needs root
        }
        TemporaryDirectory drive;
        drive.write_file("jobs.sh", leftover_jobs);
        // A sanitizer build leaves the crash signals to the program's own handling.
        const ProgramStart start = headless_start(
            drive, {"COMSPEC=/bin/sh", crash_options("ASAN"), crash_options("TSAN")});
        RunningProgram run(c.without_proc ? without_proc(start) : start);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.type("display before\nrun . ./jobs.sh; echo $$ >> pids; exec sleep 100\n"));
        const std::vector<pid_t> pids = wait_for_pids(drive, leftover_job_count + 1);
        ASSERT_EQ(pids.size(), leftover_job_count + 1);
        const pid_t shell = shell_of(run);
        ASSERT_GT(shell, 1);
        if (c.to_keeper) {
            ASSERT_TRUE(run.send(c.signal));
        } else {
            ASSERT_EQ(::kill(shell, c.signal), 0);
        }
        const ProgramOutcome end = run.wait_for_end();
        EXPECT_EQ(end.signal, c.signal) << "status " << end.status;
        if (c.signal != SIGKILL) {
            // The record written from what was made beforehand.
            EXPECT_NE(without_clock(end.output).find("\nbefore\n<clock>>run . ./jobs.sh"),
                      std::string::npos)
                << end.output;
        }
        EXPECT_TRUE(ends_soon(shell)) << "the shell outlived its keeper";
        for (pid_t pid : pids) {
            EXPECT_TRUE(ends_soon(pid)) << "process " << pid << " outlived the program";
        }
        kill_all(pids);
    }
}

TEST(HeadlessSignals, WithoutProcWhatALaunchLeftIsEndedAtItsEnd) {
    if (!can_hide_proc()) {
        GTEST_SKIP() << "a mount namespace needs root (CAP_SYS_ADMIN)";
    }
    TemporaryDirectory drive;
    drive.write_file("jobs.sh", leftover_jobs);
    RunningProgram run(without_proc(headless_start(drive, {"COMSPEC=/bin/sh"})));
    ASSERT_TRUE(run.started());
    // The launch stays until every job has written its number.
    ASSERT_TRUE(
        run.type("run . ./jobs.sh; until [ \"$(wc -l < pids)\" -ge 4 ]; do sleep 0.05; done\n"));
    ASSERT_TRUE(waits_for_input(run, 30000));
    const std::vector<pid_t> pids = pids_written(drive);
    ASSERT_EQ(pids.size(), leftover_job_count);
    // Ended by the end of the launch, while the shell goes on.
    for (pid_t pid : pids) {
        EXPECT_TRUE(process_ended(pid)) << "process " << pid << " outlived the launch";
    }
    EXPECT_FALSE(process_ended(shell_of(run)));
    kill_all(pids);
}

// The state letter of a process (R, S, T, Z ...) as /proc shows it.
char state_of(pid_t pid) {
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
}

// A stop of the shell (SIGSTOP, which no process group's orphaning discards) stops its keeper
// too, so the host's job control sees the job stopped; continued, both go on.
TEST(HeadlessSignals, TheKeeperStopsAndGoesOnWithTheShell) {
    TemporaryDirectory drive;
    // A job of its own, as a shell with job control starts it: in an orphaned group the
    // kernel would drop the stop (the program, keeper or not, is then never stopped).
    ProgramStart start = headless_start(drive);
    start.own_process_group = true;
    RunningProgram run(start);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(waits_for_input(run, 10000));
    const pid_t shell = shell_of(run);
    ASSERT_EQ(::kill(shell, SIGSTOP), 0);
    EXPECT_TRUE(
        poll_until([&] { return state_of(run.pid()) == 'T' && state_of(shell) == 'T'; }, 10000))
        << state_of(run.pid()) << " " << state_of(shell);
    // The host's job control continues the keeper; the shell goes on with it.
    ASSERT_TRUE(run.send(SIGCONT));
    EXPECT_TRUE(
        poll_until([&] { return state_of(run.pid()) != 'T' && state_of(shell) != 'T'; }, 10000))
        << state_of(run.pid()) << " " << state_of(shell);
    ASSERT_TRUE(run.type("exit\n"));
    EXPECT_EQ(run.wait_for_end().status, 0);
}

}  // namespace
}  // namespace ondrel::testing
