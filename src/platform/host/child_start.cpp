// Fork and exec of a child on a pseudo-terminal. See child_start.hpp.
#include "platform/host/child_start.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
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

#include "platform/host/host_errors.hpp"

namespace ondrel::platform {

namespace {

// What the child writes into the report pipe when it cannot become the program.
struct ChildFailure {
    int stage = 0;  // 1 setting up the terminal, 2 entering the directory, 3 exec
    int error_number = 0;
};
constexpr int stage_setup = 1;
constexpr int stage_directory = 2;
constexpr int stage_exec = 3;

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

// Everything the child needs, made before the fork: after it the child only makes system
// calls that are safe there.
struct ChildPlan {
    std::vector<std::string> argument_strings;
    std::vector<char*> arguments;
    std::vector<std::string> environment_strings;
    std::vector<char*> environment;
    const ChildRequest& request;

    explicit ChildPlan(const ChildRequest& r) : environment_strings(r.environment), request(r) {
        argument_strings.push_back(r.program);
        argument_strings.insert(argument_strings.end(), r.arguments.begin(), r.arguments.end());
        for (std::string& argument : argument_strings) {
            arguments.push_back(argument.data());
        }
        arguments.push_back(nullptr);
        for (std::string& entry : environment_strings) {
            environment.push_back(entry.data());
        }
        environment.push_back(nullptr);
    }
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
    if (::chdir(plan.request.directory.c_str()) < 0) {
        child_fails(report, stage_directory);
    }
    ::execve(plan.request.program.c_str(), plan.arguments.data(), plan.environment.data());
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
DosError launch_error(const ChildFailure& failure, const ChildRequest& request) {
    if (failure.stage == stage_directory) {
        return DosError::path_not_found;
    }
    if (failure.stage == stage_setup) {
        return DosError::insufficient_memory;
    }
    DosError code = dos_error_from_host(
        {failure.error_number, DosFunction::exec,
         directory_exists(program_directory(request.program, request.directory))});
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

// The child's terminal: both sides private to the shell, of the screen's size, reading UTF-8.
bool open_terminal(const ChildRequest& request, Descriptor& master, Descriptor& terminal) {
    winsize size = {};
    size.ws_row = static_cast<unsigned short>(request.rows);
    size.ws_col = static_cast<unsigned short>(request.columns);
    int master_fd = -1;
    int terminal_fd = -1;
    if (::openpty(&master_fd, &terminal_fd, nullptr, nullptr, &size) < 0) {
        return false;
    }
    master.reset(keep_private(master_fd));
    terminal.reset(keep_private(terminal_fd));
    if (!master.valid() || !terminal.valid()) {
        return false;
    }
    termios modes = {};
    if (::tcgetattr(terminal.get(), &modes) == 0) {
        modes.c_iflag |= IUTF8;
        ::tcsetattr(terminal.get(), TCSANOW, &modes);
    }
    return true;
}

}  // namespace

DosResult<StartedChild> start_child(const ChildRequest& request) {
    const ChildPlan plan(request);
    StartedChild started;
    Descriptor terminal;
    if (!open_terminal(request, started.master, terminal)) {
        return setup_error();
    }
    Descriptor empty_input;
    if (request.empty_input) {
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

    // Signals wait until the child has put its own dispositions in place.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &before);
    const int input_fd = empty_input.valid() ? empty_input.get() : terminal.get();
    started.pid = ::fork();
    if (started.pid == 0) {
        become_child(plan, terminal.get(), input_fd, report_write.get());
    }
    const int fork_error = errno;
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    if (started.pid < 0) {
        errno = fork_error;
        return DosError::insufficient_memory;
    }
    terminal.reset();
    empty_input.reset();
    report_write.reset();

    ChildFailure failure;
    ssize_t got =
        retry_interrupted([&] { return ::read(report_read.get(), &failure, sizeof failure); });
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int status = 0;
        retry_interrupted([&] { return ::waitpid(started.pid, &status, 0); });
        return launch_error(failure, request);
    }
    return started;
}

}  // namespace ondrel::platform
