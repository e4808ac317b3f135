// Fork and exec of a child on a pseudo-terminal. See child_start.hpp.
#include "platform/host/processes/child_start.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sched.h>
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
#include <memory>

#include "platform/host/host_errors.hpp"
#include "platform/host/processes/child_spawn.hpp"

namespace ondrel::platform {

namespace {

// What the child leaves in the shell's memory when it cannot become the program.
struct ChildFailure {
    int stage = 0;  // 1 setting up the terminal, 2 entering the directory, 3 exec
    int error_number = 0;
};
constexpr int stage_setup = 1;
constexpr int stage_directory = 2;
constexpr int stage_exec = 3;

// A close-on-exec descriptor moved above the standard three (where the shell's own are
// closed), so that the child's dup2 cannot clobber it.
int above_standard(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

// Everything the child needs, made before it starts: the child itself only makes system calls.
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

// What the child is handed: its plan, its descriptors, and where to leave a failure.
struct ChildStart {
    const ChildPlan& plan;
    int terminal;
    int input;
    ChildFailure* failure;
};

[[noreturn]] void child_fails(ChildFailure* failure, int stage) {
    failure->error_number = errno;
    failure->stage = stage;
    ::_exit(127);
}

// Handlers of the shell must not run here, on memory the shell shares: a signal that reached
// the child while it was blocked and is not among the ones reset runs at its default too.
void reset_pending_signals(const SignalsToReset& resets) {
    sigset_t pending;
    if (::sigpending(&pending) != 0) {
        return;
    }
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGKILL && number != SIGSTOP && sigismember(&pending, number) == 1 &&
            std::find(resets.numbers.begin(), resets.numbers.begin() + resets.count, number) ==
                resets.numbers.begin() + resets.count) {
            reset_signal_to_default(number);
        }
    }
}

// The child, until it is the program: system calls only, on its own stack.
[[maybe_unused]] int become_child(void* argument) {
    const ChildStart& start = *static_cast<const ChildStart*>(argument);
    const ChildRequest& request = start.plan.request;
    for (std::size_t i = 0; i < request.signals.count; ++i) {
        reset_signal_to_default(request.signals.numbers[i]);
    }
    if (::setsid() < 0 || ::ioctl(start.terminal, TIOCSCTTY, 0) < 0) {
        child_fails(start.failure, stage_setup);
    }
    if (::dup2(start.input, STDIN_FILENO) < 0 || ::dup2(start.terminal, STDOUT_FILENO) < 0 ||
        ::dup2(start.terminal, STDERR_FILENO) < 0) {
        child_fails(start.failure, stage_setup);
    }
    // No file of the shell (its open channels among them) goes on to the program.
    if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) < 0) {
        long limit = ::sysconf(_SC_OPEN_MAX);
        for (int fd = STDERR_FILENO + 1; fd < std::min(limit, 65536L); ++fd) {
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    if (::fchdir(request.directory) < 0) {
        child_fails(start.failure, stage_directory);
    }
    reset_pending_signals(request.signals);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(request.program.c_str(), start.plan.arguments.data(), start.plan.environment.data());
    child_fails(start.failure, stage_exec);
}

// Every signal held back (the C library's own among them, which sigprocmask leaves alone),
// the earlier mask given back when it goes.
class AllSignalsBlocked {
  public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &before_, kernel_mask_size);
    }
    ~AllSignalsBlocked() {
        ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &before_, nullptr, kernel_mask_size);
    }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

  private:
    static constexpr std::size_t kernel_mask_size = (NSIG - 1) / 8;
    sigset_t before_{};
};

// The child's own stack while it shares the shell's memory: system calls need little.
constexpr std::size_t child_stack_size = std::size_t{64} * 1024;

// Whether the directory that holds the program is there, for telling a missing program from a
// missing directory; a relative program is looked for from the start directory.
bool program_directory_exists(const std::string& program, int start_directory) {
    const std::size_t slash = program.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : program.substr(0, slash);
    struct stat info = {};
    return ::fstatat(start_directory, directory.c_str(), &info, 0) == 0 && S_ISDIR(info.st_mode);
}

// The DOS code for a launch that failed. Exec answers with the reasons the shell knows:
// program missing (2), directory missing (3), no handle left (4), too little memory (8),
// access refused (5).
DosError launch_error(const ChildFailure& failure, const ChildRequest& request) {
    if (failure.stage == stage_directory) {
        return DosError::path_not_found;
    }
    if (failure.stage == stage_setup) {
        return DosError::insufficient_memory;
    }
    DosError code =
        dos_error_from_host({failure.error_number, DosFunction::exec,
                             program_directory_exists(request.program, request.directory)});
    switch (code) {
        case DosError::file_not_found:
        case DosError::path_not_found:
        case DosError::too_many_open_files:
        case DosError::insufficient_memory:
            return code;
        case DosError::invalid_environment:
            return DosError::insufficient_memory;
        default:
            return DosError::access_denied;
    }
}

// A failure of the shell's own set-up before the start: handles or memory ran short. Handles
// running out is "too many open files", as in every other service, not a lack of memory.
DosError setup_error() {
    if (errno == EMFILE || errno == ENFILE) {
        return DosError::too_many_open_files;
    }
    return errno == ENOMEM || errno == EAGAIN ? DosError::insufficient_memory
                                              : DosError::access_denied;
}

// The child's terminal: both sides close-on-exec, the shell's side not blocking, of the
// screen's size, reading UTF-8.
bool open_terminal(const ChildRequest& request, Descriptor& master, Descriptor& terminal) {
    master.reset(above_standard(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)));
    if (!master.valid() || ::unlockpt(master.get()) != 0) {
        return false;
    }
    terminal.reset(
        above_standard(::ioctl(master.get(), TIOCGPTPEER, O_RDWR | O_NOCTTY | O_CLOEXEC)));
    if (!terminal.valid() && (errno == EINVAL || errno == ENOTTY)) {
        // A kernel before 4.13 opens the terminal only by its name.
        std::array<char, 64> name{};
        if (::ptsname_r(master.get(), name.data(), name.size()) == 0) {
            terminal.reset(above_standard(::open(name.data(), O_RDWR | O_NOCTTY | O_CLOEXEC)));
        }
    }
    if (!terminal.valid()) {
        return false;
    }
    winsize size = {};
    size.ws_row = static_cast<unsigned short>(request.rows);
    size.ws_col = static_cast<unsigned short>(request.columns);
    ::ioctl(terminal.get(), TIOCSWINSZ, &size);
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
        empty_input.reset(above_standard(::open("/dev/null", O_RDONLY | O_CLOEXEC)));
        if (!empty_input.valid()) {
            return setup_error();
        }
    }
    ChildFailure failure;
#if ONDREL_SPAWN_START
    const SpawnOutcome spawned =
        spawn_child(request, plan.arguments.data(), plan.environment.data(), started.master.get(),
                    empty_input.valid() ? empty_input.get() : -1);
    if (spawned.error != 0) {
        failure = {stage_exec, spawned.error};
        return launch_error(failure, request);
    }
    started.pid = spawned.pid;
    return started;
#else
    const int input_fd = empty_input.valid() ? empty_input.get() : terminal.get();
    ChildStart start{plan, terminal.get(), input_fd, &failure};
    std::unique_ptr<char[]> stack(new char[child_stack_size]);
    {
        // Signals wait until the child has put its own dispositions in place.
        AllSignalsBlocked held;
        started.pid = ::clone(become_child, stack.get() + child_stack_size,
                              CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    }
    if (started.pid < 0) {
        return DosError::insufficient_memory;
    }
    // The child has become the program, or has ended and left its failure.
    if (failure.stage != 0) {
        int status = 0;
        retry_interrupted([&] { return ::waitpid(started.pid, &status, 0); });
        return launch_error(failure, request);
    }
    return started;
#endif
}

}  // namespace ondrel::platform
