// DOS exec on the host: fork and exec on a pseudo-terminal, the child's failures reported back
// through a close-on-exec pipe, and the session loop that carries the child's output into the
// screen grid and the user's keys to the child until it ends. See host/process.hpp.
#include "platform/host/process.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/code_page_437.hpp"
#include "platform/environment.hpp"
#include "platform/host/child_console.hpp"
#include "platform/host/host_errors.hpp"
#include "platform/host/terminal/ending_signals.hpp"
#include "platform/video.hpp"

namespace ondrel::platform {

namespace {

// A DOS text as host text: ASCII as it is, the upper half of the code page as UTF-8.
std::string host_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto code = static_cast<std::uint8_t>(c);
        if (code < 0x80) {
            out.push_back(c);
        } else {
            append_utf8(out, cp437_to_unicode(code));
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> interpreter_arguments(const CommandTail& tail) {
    std::string_view text = tail.text();
    if (text.empty()) {
        return {};
    }
    if (text.size() >= 2 && text[0] == '/' && (text[1] == 'C' || text[1] == 'c') &&
        (text.size() == 2 || text[2] == ' ')) {
        return {"-c", host_text(text.substr(std::min<std::size_t>(3, text.size())))};
    }
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end > start) {
            words.push_back(host_text(text.substr(start, end - start)));
        }
        start = end + 1;
    }
    return words;
}

namespace {

using Clock = std::chrono::steady_clock;

// How long the launcher waits, after the child has ended, for output of processes it left
// behind on the terminal: at most this long without output, and this long in all.
constexpr int drain_quiet_ms = 50;
constexpr auto drain_limit = std::chrono::milliseconds(1000);
// Without a pidfd the end of the child is looked for this often.
constexpr int exit_check_ms = 10;
// A stopped child is looked for this often (a pidfd tells only of its end).
constexpr int stop_check_ms = 250;
// Keys are taken from the user only while fewer than this many wait for the child.
constexpr std::size_t key_backlog_limit = 4096;

// What the child writes into the report pipe when it cannot become the program.
struct ChildFailure {
    int stage = 0;  // 1 setting up the terminal, 2 entering the directory, 3 exec
    int error_number = 0;
};
constexpr int stage_setup = 1;
constexpr int stage_directory = 2;
constexpr int stage_exec = 3;

class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Moves a descriptor above the standard three (so the child's dup2 cannot clobber it) and
// marks it close-on-exec.
int keep_private(int fd) {
    if (fd < 0) {
        return fd;
    }
    if (fd <= STDERR_FILENO) {
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        int saved = errno;
        ::close(fd);
        errno = saved;
        return moved;
    }
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// The signals meant for the child's job that must not end the shell while it runs. The shell
// is in raw mode, so its own terminal sends none of them; a kill from outside still could.
// SIGINT and SIGQUIT from outside are held and acted on when the child has ended.
class SignalsForTheChild {
  public:
    SignalsForTheChild() {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (std::size_t i = 0; i < signals.size(); ++i) {
            ::sigaction(signals[i], &ignore, &saved_[i]);
        }
    }
    ~SignalsForTheChild() {
        for (std::size_t i = 0; i < signals.size(); ++i) {
            ::sigaction(signals[i], &saved_[i], nullptr);
        }
    }
    SignalsForTheChild(const SignalsForTheChild&) = delete;
    SignalsForTheChild& operator=(const SignalsForTheChild&) = delete;

  private:
    static constexpr std::array<int, 4> signals = {SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE};
    std::array<struct sigaction, 4> saved_{};
    terminal::InterruptsHeldForChild interrupts_;
};

// Everything the child needs, made before the fork: after it the child only makes system
// calls that are safe there.
struct ChildPlan {
    std::vector<std::string> argument_strings;
    std::vector<char*> arguments;
    std::vector<char*> environment;
    std::string directory;
    std::string program;
};

[[noreturn]] void child_fails(int report, int stage) {
    ChildFailure failure{stage, errno};
    ssize_t ignored = ::write(report, &failure, sizeof failure);
    (void)ignored;
    ::_exit(127);
}

[[noreturn]] void become_child(const ChildPlan& plan, int terminal, int input, int report) {
    // Signal dispositions that the shell ignores would be inherited by the program.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGKILL && number != SIGSTOP) {
            ::sigaction(number, &standard, nullptr);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    if (::setsid() < 0 || ::ioctl(terminal, TIOCSCTTY, 0) < 0) {
        child_fails(report, stage_setup);
    }
    if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(terminal, STDOUT_FILENO) < 0 ||
        ::dup2(terminal, STDERR_FILENO) < 0) {
        child_fails(report, stage_setup);
    }
    // No file of the shell (its open channels among them) goes on to the program.
    if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) < 0) {
        long limit = ::sysconf(_SC_OPEN_MAX);
        for (int fd = STDERR_FILENO + 1; fd < std::min(limit, 65536L); ++fd) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (::chdir(plan.directory.c_str()) < 0) {
        child_fails(report, stage_directory);
    }
    ::execve(plan.program.c_str(), plan.arguments.data(), plan.environment.data());
    child_fails(report, stage_exec);
}

bool directory_exists(const std::string& path) {
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The directory that holds the program, for telling a missing program from a missing
// directory.
std::string program_directory(const std::string& program, const std::string& host_directory) {
    std::string path =
        program.empty() || program[0] == '/' ? program : host_directory + "/" + program;
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The DOS code for a launch that failed. Exec answers with the four reasons the shell knows:
// program missing (2), directory missing (3), too little memory (8), access refused (5).
DosError launch_error(const ChildFailure& failure, const ChildPlan& plan) {
    if (failure.stage == stage_directory) {
        return DosError::path_not_found;
    }
    if (failure.stage == stage_setup) {
        return DosError::insufficient_memory;
    }
    DosError code =
        dos_error_from_host({failure.error_number, DosFunction::exec,
                             directory_exists(program_directory(plan.program, plan.directory))});
    switch (code) {
        case DosError::file_not_found:
        case DosError::path_not_found:
        case DosError::insufficient_memory:
            return code;
        case DosError::too_many_open_files:
        case DosError::invalid_environment:
            return DosError::insufficient_memory;
        default:
            return DosError::access_denied;
    }
}

// A failure of the shell's own set-up before the fork: handles or memory ran short.
DosError setup_error() {
    return errno == EMFILE || errno == ENFILE || errno == ENOMEM || errno == EAGAIN
               ? DosError::insufficient_memory
               : DosError::access_denied;
}

ssize_t read_retrying(int fd, void* buffer, std::size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

// One running child: its terminal, its end, the keys for it.
class Session {
  public:
    Session(Video& video, int master, pid_t child, bool forward_keys)
        : video_(video),
          console_(video.grid()),
          master_(master),
          child_(child),
          keys_open_(forward_keys) {
        exit_watch_.reset(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }

    void run() {
        while (!exited_) {
            step();
        }
        drain();
        console_.finish();
        video_.changed();
    }

  private:
    void step() {
        std::array<pollfd, 3> fds{};
        int count = 0;
        int master_slot = -1;
        int keys_slot = -1;
        int exit_slot = -1;
        if (master_open_) {
            master_slot = count;
            fds[count++] = {master_, static_cast<short>(POLLIN | (to_child_.empty() ? 0 : POLLOUT)),
                            0};
        }
        if (keys_open_ && to_child_.size() < key_backlog_limit) {
            keys_slot = count;
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        }
        if (exit_watch_.valid()) {
            exit_slot = count;
            fds[count++] = {exit_watch_.get(), POLLIN, 0};
        }
        int ready = ::poll(fds.data(), static_cast<nfds_t>(count), 0);
        if (ready == 0) {
            // Nothing more to draw for now: the screen is shown before waiting.
            video_.show_now();
            ready = ::poll(fds.data(), static_cast<nfds_t>(count),
                           exit_watch_.valid() ? stop_check_ms : exit_check_ms);
        }
        if (ready < 0 && errno != EINTR) {
            // The wait itself failed; the child is waited for without its terminal.
            wait_for_child(0);
            return;
        }
        if (master_slot >= 0 && ready > 0) {
            short events = fds[static_cast<std::size_t>(master_slot)].revents;
            if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) {
                read_output();
            }
            if ((events & POLLOUT) != 0) {
                write_to_child();
            }
        }
        if (keys_slot >= 0 && ready > 0 &&
            (fds[static_cast<std::size_t>(keys_slot)].revents & (POLLIN | POLLHUP | POLLERR)) !=
                0) {
            read_keys();
        }
        if (exit_slot < 0 || ready == 0 ||
            (ready > 0 && fds[static_cast<std::size_t>(exit_slot)].revents != 0)) {
            wait_for_child(WNOHANG);
        }
    }

    void read_output() {
        ssize_t n = read_retrying(master_, buffer_.data(), buffer_.size());
        if (n > 0) {
            console_.write(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
            to_child_ += console_.take_answers();
            video_.changed();
        } else if (n == 0 || errno != EAGAIN) {
            // EIO: every holder of the child's side has closed it.
            master_open_ = false;
        }
    }

    void write_to_child() {
        ssize_t n = ::write(master_, to_child_.data(), to_child_.size());
        if (n > 0) {
            to_child_.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            to_child_.clear();
        }
    }

    void read_keys() {
        std::array<char, 1024> keys{};
        ssize_t n = read_retrying(STDIN_FILENO, keys.data(), keys.size());
        if (n > 0) {
            std::string_view typed(keys.data(), static_cast<std::size_t>(n));
            if (master_open_) {
                to_child_.append(typed);
                write_to_child();
            } else if (typed.find('\x03') != std::string_view::npos) {
                // The child's terminal is gone but the child is not: Ctrl+C still reaches it.
                ::kill(-child_, SIGINT);
            }
        } else if (n == 0 || errno != EAGAIN) {
            keys_open_ = false;
        }
    }

    void wait_for_child(int options) {
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(child_, &status, options | WUNTRACED);
        } while (done < 0 && errno == EINTR);
        if (done == child_ && WIFSTOPPED(status)) {
            // There is no job control in DOS, and no one but the shell to resume the child: a
            // child stopped by Ctrl+Z or a stop signal goes on at once.
            ::kill(-child_, SIGCONT);
            return;
        }
        if (done == child_ || (done < 0 && errno == ECHILD)) {
            exited_ = true;
        }
    }

    // What the child wrote before it ended, and what processes it left behind write while
    // they keep writing, up to the limit; then the terminal is closed.
    void drain() {
        const auto deadline = Clock::now() + drain_limit;
        while (master_open_) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd fd{master_, POLLIN, 0};
            int ready =
                ::poll(&fd, 1, static_cast<int>(std::min<long>(drain_quiet_ms, left.count())));
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                break;
            }
            read_output();
        }
    }

    Video& video_;
    ChildConsole console_;
    int master_;
    pid_t child_;
    Descriptor exit_watch_;
    bool master_open_ = true;
    bool keys_open_;
    bool exited_ = false;
    std::string to_child_;
    std::array<char, 65536> buffer_{};
};

}  // namespace

DosStatus HostProcessLauncher::exec(const std::string& program, const CommandTail& tail,
                                    const Environment& environment,
                                    const std::string& host_directory) {
    ChildPlan plan;
    plan.program = program;
    plan.directory = host_directory;
    plan.argument_strings.push_back(program);
    for (std::string& argument : interpreter_arguments(tail)) {
        plan.argument_strings.push_back(std::move(argument));
    }
    for (std::string& argument : plan.argument_strings) {
        plan.arguments.push_back(argument.data());
    }
    plan.arguments.push_back(nullptr);
    std::vector<std::string> strings = environment.strings();
    for (std::string& entry : strings) {
        plan.environment.push_back(entry.data());
    }
    plan.environment.push_back(nullptr);

    const CellGrid& grid = video_.grid();
    winsize size = {};
    size.ws_row = static_cast<unsigned short>(grid.height());
    size.ws_col = static_cast<unsigned short>(grid.width());
    int master_fd = -1;
    int terminal_fd = -1;
    if (::openpty(&master_fd, &terminal_fd, nullptr, nullptr, &size) < 0) {
        return setup_error();
    }
    Descriptor master(keep_private(master_fd));
    Descriptor terminal(keep_private(terminal_fd));
    if (!master.valid() || !terminal.valid()) {
        return setup_error();
    }
    termios modes = {};
    if (::tcgetattr(terminal.get(), &modes) == 0) {
        modes.c_iflag |= IUTF8;
        ::tcsetattr(terminal.get(), TCSANOW, &modes);
    }
    Descriptor empty_input;
    if (input_ == ChildInput::none) {
        empty_input.reset(keep_private(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
        if (!empty_input.valid()) {
            return setup_error();
        }
    }
    std::array<int, 2> report_fds{-1, -1};
    if (::pipe2(report_fds.data(), O_CLOEXEC) < 0) {
        return setup_error();
    }
    Descriptor report_read(keep_private(report_fds[0]));
    Descriptor report_write(keep_private(report_fds[1]));

    SignalsForTheChild shell_keeps_running;
    // Signals wait until the child has put its own dispositions in place.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &before);
    const int input_fd = empty_input.valid() ? empty_input.get() : terminal.get();
    pid_t child = ::fork();
    if (child == 0) {
        become_child(plan, terminal.get(), input_fd, report_write.get());
    }
    int fork_error = errno;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (child < 0) {
        errno = fork_error;
        return DosError::insufficient_memory;
    }
    terminal.reset();
    empty_input.reset();
    report_write.reset();

    ChildFailure failure;
    ssize_t got = read_retrying(report_read.get(), &failure, sizeof failure);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return launch_error(failure, plan);
    }

    Session session(video_, master.get(), child, input_ == ChildInput::terminal);
    session.run();
    return {};
}

}  // namespace ondrel::platform
