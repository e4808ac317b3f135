// The keeper of the shell. See supervisor.hpp.
#include "platform/host/processes/supervisor.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/host/processes/descendants.hpp"
#include "platform/host/processes/process_calls.hpp"

namespace ondrel::platform {

namespace {

// The signals the keeper passes on to the shell.
constexpr std::array<int, 14> passed_on = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT, SIGUSR1,
                                           SIGUSR2, SIGALRM, SIGXCPU, SIGTSTP, SIGSEGV,
                                           SIGBUS,  SIGFPE,  SIGILL,  SIGABRT};

volatile pid_t shell_pid = 0;

void pass_on(int number, siginfo_t* info, void*) {
    // A fault of the keeper itself (never expected) takes its default course. A stop from the
    // terminal reaches the shell itself; one sent to the keeper alone is passed on.
    const bool sent = info == nullptr || info->si_code <= 0;
    if (!sent) {
        if (number != SIGTSTP) {
            ::signal(number, SIG_DFL);
        }
        return;
    }
    const int saved_errno = errno;
    ::kill(shell_pid, number);
    errno = saved_errno;
}

sigset_t passed_on_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : passed_on) {
        sigaddset(&set, number);
    }
    return set;
}

// The user's terminal as it was before the shell set it up, if the shell runs on one.
struct SavedTerminal {
    int fd = -1;
    termios modes{};
};

SavedTerminal save_terminal() {
    SavedTerminal saved;
    if (::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1 &&
        ::tcgetattr(STDIN_FILENO, &saved.modes) == 0) {
        saved.fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    }
    return saved;
}

// The terminal's modes back, also from a background process group (SIGTTOU held).
void restore_terminal(const SavedTerminal& saved) {
    if (saved.fd < 0) {
        return;
    }
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &ttou, &before);
    retry_interrupted([&] { return ::tcsetattr(saved.fd, TCSANOW, &saved.modes); });
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

// The keeper holds no file the shell's readers wait on: a pipe of the transcript ends with
// the shell, not with the keeper.
void let_go_of_standard_files() {
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing < 0) {
        return;
    }
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        ::dup2(nothing, fd);
    }
    ::close(nothing);
}

// Ends as the shell ended.
[[noreturn]] void end_as(int status) {
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);  // the shell left its own
        ::signal(number, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, number);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(number);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

[[noreturn]] void supervise(pid_t shell, const SavedTerminal& terminal, const sigset_t& mask) {
    shell_pid = shell;
    // No SA_RESTART: the one wait is retried by hand, so a signal is passed on from the
    // handler the moment it comes, also where a run-time library holds a signal back until
    // the call it arrived in returns (ThreadSanitizer does).
    struct sigaction ours = {};
    ours.sa_sigaction = pass_on;
    ours.sa_flags = SA_SIGINFO;
    sigemptyset(&ours.sa_mask);
    for (int number : passed_on) {
        ::sigaction(number, &ours, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
    let_go_of_standard_files();
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
    int status = 0;
    for (;;) {
        const pid_t done = retry_interrupted([&] { return ::waitpid(shell, &status, WUNTRACED); });
        if (done == shell && WIFSTOPPED(status)) {
            // The shell has stopped (a stop signal): so does its keeper, so that the host's job
            // control sees the job stopped; when the keeper goes on, so does the shell.
            ::raise(SIGSTOP);
            ::kill(shell, SIGCONT);
            continue;
        }
        if (done == shell) {
            break;
        }
        if (errno == ECHILD) {
            ::_exit(1);
        }
    }
    // Whatever the shell left running has been handed to the keeper.
    end_processes_since({});
    if (WIFSIGNALED(status)) {
        restore_terminal(terminal);
    }
    end_as(status);
}

}  // namespace

void start_supervisor() {
    const SavedTerminal terminal = save_terminal();
    const pid_t keeper = ::getpid();
    // Signals wait until each side has its handling in place.
    const sigset_t held = passed_on_set();
    sigset_t mask;
    ::sigprocmask(SIG_BLOCK, &held, &mask);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    const pid_t shell = ::fork();
    if (shell != 0) {
        if (shell > 0) {
            supervise(shell, terminal, mask);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);  // no keeper: the shell runs alone
    } else {
        // The shell is hung up when the keeper is gone (also if it went before this call).
        ::prctl(PR_SET_PDEATHSIG, SIGHUP, 0, 0, 0);
        if (::getppid() != keeper) {
            ::kill(::getpid(), SIGHUP);
        }
    }
    if (terminal.fd >= 0) {
        ::close(terminal.fd);
    }
    ::sigprocmask(SIG_SETMASK, &mask, nullptr);
}

}  // namespace ondrel::platform
