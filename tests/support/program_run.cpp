// Programs started by the end-to-end tests. See program_run.hpp.
#include "support/program_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

namespace ondrel::testing {

namespace {

// A bare "NAME" has no '=': find gives npos and substr keeps the whole string, so "NAME=value" and
// "NAME" match by name.
std::string variable_name(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

// The variables that name the command interpreter: a run has them only where its test names
// them, so that no test passes on the SHELL of the one who runs it and fails where none is set.
bool names_the_interpreter(const std::string& entry) {
    const std::string name = variable_name(entry);
    return name == "COMSPEC" || name == "SHELL";
}

// The test's own environment, without the interpreter's variables, with the start's strings
// set or removed.
std::vector<std::string> environment_for(const ProgramStart& start) {
    std::vector<std::string> strings;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!names_the_interpreter(*entry)) {
            strings.emplace_back(*entry);
        }
    }
    // Changes apply in order, each first erasing what stands under its name, so a later one wins:
    // "A=1" then "A=2" leaves only "A=2", and "A=1" then "A" leaves none.
    for (const std::string& change : start.environment) {
        const std::string name = variable_name(change);
        std::erase_if(strings, [&](const std::string& s) { return variable_name(s) == name; });
        if (change.find('=') != std::string::npos) {
            strings.push_back(change);
        }
    }
    return strings;
}

// Tries the colon-separated entries in order and returns the first candidate that is executable.
// An empty entry stands for the current directory, and `<=` lets a trailing colon count as one:
// for "/bin:" the second pass starts at 5, the size, and tries ".".
std::optional<std::filesystem::path> search_path(const std::string& name, const std::string& path) {
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = std::min(path.find(':', start), path.size());
        std::filesystem::path candidate =
            std::filesystem::path(end == start ? "." : path.substr(start, end - start)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The program's path: the built ondrel, a path as given, or a name on the PATH the run gets.
std::string program_path(const ProgramStart& start, const std::vector<std::string>& environment) {
    if (start.program.empty()) {
        return ONDREL_BINARY;
    }
    if (start.program.find('/') != std::string::npos) {
        return start.program;
    }
    std::string path;
    for (const std::string& entry : environment) {
        if (entry.starts_with("PATH=")) {
            path = entry.substr(5);
        }
    }
    // A name not found is handed on bare; execve does no PATH search of its own, so it is then
    // tried only in the start directory.
    return search_path(start.program, path).value_or(start.program).string();
}

// The pointers lead into the strings' own storage, so the strings must outlive them unchanged. The
// closing null is how execve finds the end.
std::vector<char*> pointers_to(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// In the child, before exec: only system calls on what the parent prepared.
void open_onto(const char* path, int flags, int target) {
    int fd = ::open(path, flags | O_CLOEXEC, 0600);
    if (fd < 0 || ::dup2(fd, target) < 0) {
        ::_exit(127);
    }
    ::close(fd);
}

// Blocked signals and ignored ones would pass through execve to the program; handlers would not.
void reset_signals() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGKILL && number != SIGSTOP) {
            ::signal(number, SIG_DFL);
        }
    }
}

}  // namespace

// The strings and pointer arrays are built before fork, leaving the child only system calls on
// ready data. A failed pipe or fork leaves pid_ at -1, which started() reports.
RunningProgram::RunningProgram(const ProgramStart& start) : output_(files_.path() / "output") {
    std::vector<std::string> environment = environment_for(start);
    std::vector<std::string> words = {program_path(start, environment)};
    words.insert(words.end(), start.arguments.begin(), start.arguments.end());
    std::vector<char*> argv = pointers_to(words);
    std::vector<char*> envp = pointers_to(environment);
    if (start.output_to) {
        output_ = *start.output_to;
    }
    const std::string output = output_.string();
    const std::string errors = (files_.path() / "errors").string();
    const std::string input = (files_.path() / "input").string();
    const std::string directory = start.directory.string();
    // Both files must exist before the child runs: it opens them without O_CREAT.
    files_.write_file("input", start.input);
    files_.write_file("errors", "");

    int ends[2] = {-1, -1};
    // Close-on-exec keeps the pipe's own descriptors from the program: holding a copy of the write
    // end, it would never see its input end.
    if (start.input_stays_open && ::pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    int out_ends[2] = {-1, -1};
    if (start.output_through_pipe && ::pipe2(out_ends, O_CLOEXEC) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        reset_signals();
        rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        for (const ResourceLimit& limit : start.limits) {
            rlimit both{limit.value, limit.value};
            ::setrlimit(limit.resource, &both);
        }
        if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
            ::_exit(127);
        }
        if (start.own_process_group && start.terminal < 0) {
            ::setpgid(0, 0);
        }
        // setsid must come first: only a session leader can take a controlling terminal. It also
        // makes a new process group, which is why setpgid is left out above.
        if (start.terminal >= 0) {
            ::setsid();
            ::ioctl(start.terminal, TIOCSCTTY, 0);
            ::dup2(start.terminal, 0);
            ::dup2(start.terminal, 1);
        } else {
            if (start.input_stays_open) {
                ::dup2(ends[0], 0);
            } else {
                open_onto(input.c_str(), O_RDONLY, 0);
            }
            if (start.output_through_pipe) {
                ::dup2(out_ends[1], 1);
            } else {
                open_onto(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 1);
            }
        }
        if (start.errors_with_output) {
            ::dup2(1, 2);
        } else {
            open_onto(errors.c_str(), O_WRONLY | O_TRUNC, 2);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (start.input_stays_open) {
        ::close(ends[0]);
        input_ = ends[1];
    }
    // The parent must let go of the write end, or reading in wait_for_end would never reach the
    // end of the output.
    if (start.output_through_pipe) {
        ::close(out_ends[1]);
        output_pipe_ = out_ends[0];
    }
}

RunningProgram::~RunningProgram() {
    close_input();
    if (output_pipe_ >= 0) {
        ::close(output_pipe_);
    }
    // Once reaped, the pid may belong to another process, so ended_ guards the kill.
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool RunningProgram::type(const std::string& text) const {
    // A program that has ended takes no more: the write fails (EPIPE) rather than ending the
    // test by SIGPIPE.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    std::size_t done = 0;
    // A write may take only part of the text, so the loop goes on from done. With no input open
    // nothing is written, and only an empty text counts as taken.
    while (input_ >= 0 && done < text.size()) {
        ssize_t put = ::write(input_, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    timespec no_wait{0, 0};
    // A SIGPIPE raised by the write is still pending here; it is taken off before the old mask
    // returns, or it would be delivered then.
    while (sigtimedwait(&pipe_signal, nullptr, &no_wait) > 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return done == text.size();
}

int RunningProgram::input_unread() const {
    int unread = -1;
    return input_ >= 0 && ::ioctl(input_, FIONREAD, &unread) == 0 ? unread : -1;
}

void RunningProgram::close_input() {
    if (input_ >= 0) {
        ::close(input_);
        // The -1 makes a second call harmless, such as the destructor's after a test has closed
        // the input.
        input_ = -1;
    }
}

bool RunningProgram::send(int signal) const {
    return pid_ > 0 && !ended_ && ::kill(pid_, signal) == 0;
}

std::string RunningProgram::output() const {
    std::ifstream in(output_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The pipe is drained before waitpid: a program with more to write than the pipe holds would block
// and never end if the test waited first.
ProgramOutcome RunningProgram::wait_for_end() {
    ProgramOutcome outcome;
    if (pid_ <= 0) {
        return outcome;
    }
    std::string piped;
    if (output_pipe_ >= 0) {
        char buffer[4096];
        for (ssize_t got; (got = ::read(output_pipe_, buffer, sizeof buffer)) != 0;) {
            if (got > 0) {
                piped.append(buffer, static_cast<std::size_t>(got));
            } else if (errno != EINTR) {
                break;
            }
        }
        ::close(output_pipe_);
        output_pipe_ = -1;
    }
    int status = 0;
    while (!ended_) {
        pid_t got = ::waitpid(pid_, &status, 0);
        if (got == pid_ || (got < 0 && errno != EINTR)) {
            ended_ = true;
        }
    }
    if (WIFEXITED(status)) {
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    // A file named by output_to is not read back; /dev/full, for one, would yield zeros without
    // end. Where a pipe or terminal took the output, the kept file was never created and reads as
    // empty.
    if (!piped.empty()) {
        outcome.output = std::move(piped);
    } else if (output_.parent_path() == files_.path()) {
        outcome.output = output();
    }
    outcome.errors = files_.read_file("errors");
    return outcome;
}

ProgramOutcome run_program(ProgramStart start) {
    // wait_for_end leaves an open input open, so a program reading to its end would never finish
    // here.
    start.input_stays_open = false;
    RunningProgram program(start);
    return program.wait_for_end();
}

std::optional<std::filesystem::path> program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    return search_path(name, path != nullptr ? path : "/usr/bin:/bin");
}

}  // namespace ondrel::testing
