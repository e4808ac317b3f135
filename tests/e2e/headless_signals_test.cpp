// A headless run ended by a signal keeps its record: with its input still open, the program
// is sent SIGTERM, SIGHUP, SIGINT or SIGQUIT and must write the transcript (the rows already
// out, then the screen as it stands) before the signal ends it, by that signal. Once while it
// waits for input, where the record must be what the same run ended by the end of its input
// writes; once in the middle of a long listing, where every row must be there once, in order.
// And nothing a launched program or a printer command started may outlive a run so ended:
// every process below the program has ended by the time the program has; nor one ended by a
// crash signal, nor by SIGKILL of the shell or of its keeper (the process started, whose child
// the shell is), also without /proc (a mount namespace with an empty file system over it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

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

// The program in the drive's directory, its input a pipe held open by the test, its
// transcript in the file "output", with the environment strings settings added; without_proc:
// in a mount namespace of its own with an empty /proc (root only).
class HeadlessRun {
  public:
    explicit HeadlessRun(const TemporaryDirectory& drive, std::vector<std::string> settings = {},
                         bool without_proc = false)
        : output_(drive.path() / "output") {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) {
            return;
        }
        const std::string directory = drive.path().string();
        const std::string output = output_.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            // The signals' own courses, and no core file for SIGQUIT.
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) {
                ::signal(number, SIG_DFL);
            }
            rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || ::chdir(directory.c_str()) != 0 || ::dup2(ends[0], 0) < 0 ||
                ::dup2(out, 1) < 0) {
                ::_exit(127);
            }
            ::close(ends[0]);
            ::close(ends[1]);
            for (std::string& setting : settings) {
                ::putenv(setting.data());
            }
            if (without_proc) {
                ::execlp("unshare", "unshare", "-m", "sh", "-c",
                         "mount -t tmpfs none /proc && exec \"$0\"", ONDREL_BINARY,
                         static_cast<char*>(nullptr));
            } else {
                ::execl(ONDREL_BINARY, ONDREL_BINARY, static_cast<char*>(nullptr));
            }
            ::_exit(127);
        }
        ::close(ends[0]);
        input_ = ends[1];
    }
    ~HeadlessRun() {
        if (input_ >= 0) {
            ::close(input_);
        }
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HeadlessRun(const HeadlessRun&) = delete;
    HeadlessRun& operator=(const HeadlessRun&) = delete;

    bool started() const { return pid_ > 0 && input_ >= 0; }
    void type(const std::string& text) const {
        ASSERT_EQ(::write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // All input taken and the program blocked reading more: it waits at its prompt.
    bool waits_for_input(int timeout_ms) const {
        return poll_until([&] { return input_taken() && reads_input(); }, timeout_ms);
    }
    bool output_holds(const std::string& text, int timeout_ms) const {
        return poll_until([&] { return read_text(output_).find(text) != std::string::npos; },
                          timeout_ms);
    }

    void send(int number) const { ASSERT_EQ(::kill(pid_, number), 0); }
    // The shell itself: the one child of the process started (its keeper).
    pid_t shell() const {
        const std::string children = read_text("/proc/" + std::to_string(pid_) + "/task/" +
                                               std::to_string(pid_) + "/children");
        return static_cast<pid_t>(std::atoi(children.c_str()));
    }
    // The wait status once the program has ended.
    int wait_for_end() {
        int status = 0;
        ended_ = ::waitpid(pid_, &status, 0) == pid_;
        return status;
    }
    std::string transcript() const { return without_clock(read_text(output_)); }

  private:
    template <typename Condition>
    static bool poll_until(Condition condition, int timeout_ms) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool input_taken() const {
        int unread = -1;
        return ::ioctl(input_, FIONREAD, &unread) == 0 && unread == 0;
    }
    // The system call the shell is in: read(2) of descriptor 0.
    bool reads_input() const {
        const std::string call = read_text("/proc/" + std::to_string(shell()) + "/syscall");
        return call.rfind(std::to_string(SYS_read) + " 0x0 ", 0) == 0;
    }

    std::filesystem::path output_;
    pid_t pid_ = -1;
    int input_ = -1;
    bool ended_ = false;
};

// The same input ended by the end of input: what the record of a signal must match.
std::string transcript_at_end_of_input(const std::string& input) {
    TemporaryDirectory drive;
    drive.write_file("input", input);
    const std::string command = "cd " + shell_quoted(drive.path().string()) + " && " +
                                shell_quoted(ONDREL_BINARY) + " < input > output";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return without_clock(drive.read_file("output"));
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
        HeadlessRun run(drive);
        ASSERT_TRUE(run.started());
        run.type(input);
        ASSERT_TRUE(run.waits_for_input(10000));
        run.send(c.signal);
        const int status = run.wait_for_end();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(run.transcript(), expected);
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
        HeadlessRun run(drive);
        ASSERT_TRUE(run.started());
        run.type("list big.txt\n");
        ASSERT_TRUE(run.output_holds("line 00100\n", 30000));
        run.send(c.signal);
        const int status = run.wait_for_end();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        // The rows out before, then the screen: every line shown once, in order, and the
        // listing cut short.
        std::istringstream rows(run.transcript());
        std::string row;
        int last = 0;
        while (std::getline(rows, row)) {
            if (row.rfind("line ", 0) == 0) {
                ASSERT_EQ(row, "line " + std::to_string(100000 + last + 1).substr(1));
                ++last;
            }
        }
        EXPECT_GE(last, 100);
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
            HeadlessRun run(drive, settings);
            ASSERT_TRUE(run.started());
            run.type(launch.line);
            const std::size_t count = leftover_job_count + 1;
            const std::vector<pid_t> pids = wait_for_pids(drive, count);
            ASSERT_EQ(pids.size(), count);
            run.send(number);
            const int status = run.wait_for_end();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << "status " << status;
            EXPECT_NE(run.transcript().find(launch.line.substr(0, 8)), std::string::npos)
                << run.transcript();
            for (pid_t pid : pids) {
                EXPECT_TRUE(process_ended(pid)) << "process " << pid << " outlived the program";
            }
            kill_all(pids);
        }
    }
}

// Ended within the time the ending takes (without /proc each look asks every process number).
bool ends_soon(pid_t pid) {
    for (int i = 0; i < 1000 && !process_ended(pid); ++i) {
        ::usleep(10000);
    }
    return process_ended(pid);
}

bool can_hide_proc() {
    return std::system("unshare -m true 2>/dev/null") == 0;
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
        HeadlessRun run(drive, {"COMSPEC=/bin/sh"}, c.without_proc);
        ASSERT_TRUE(run.started());
        const std::string line = "run . ./jobs.sh; echo $$ >> pids; exec sleep 100\n";
        run.type("display before\n" + line);
        const std::vector<pid_t> pids = wait_for_pids(drive, leftover_job_count + 1);
        ASSERT_EQ(pids.size(), leftover_job_count + 1);
        const pid_t shell = run.shell();
        ASSERT_GT(shell, 1);
        if (c.to_keeper) {
            run.send(c.signal);
        } else {
            ASSERT_EQ(::kill(shell, c.signal), 0);
        }
        const int status = run.wait_for_end();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
        if (c.signal != SIGKILL) {
            // The record written from what was made beforehand.
            EXPECT_NE(run.transcript().find("\nbefore\n<clock>>run . ./jobs.sh"), std::string::npos)
                << run.transcript();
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
    HeadlessRun run(drive, {"COMSPEC=/bin/sh"}, true);
    ASSERT_TRUE(run.started());
    // The launch stays until every job has written its number.
    run.type("run . ./jobs.sh; until [ \"$(wc -l < pids)\" -ge 4 ]; do sleep 0.05; done\n");
    ASSERT_TRUE(run.waits_for_input(30000));
    const std::vector<pid_t> pids = pids_written(drive);
    ASSERT_EQ(pids.size(), leftover_job_count);
    // Ended by the end of the launch, while the shell goes on.
    for (pid_t pid : pids) {
        EXPECT_TRUE(process_ended(pid)) << "process " << pid << " outlived the launch";
    }
    EXPECT_FALSE(process_ended(run.shell()));
    kill_all(pids);
}

}  // namespace
}  // namespace ondrel::testing
