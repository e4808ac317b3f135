// Programs started by the end-to-end tests, the built ondrel above all, with no shell in
// between: the words are handed over as they are, never parsed again. A start names the
// directory, the whole of standard input (or a pipe the test goes on writing to), the
// environment strings set or removed, the resource limits, and where standard output goes (a
// file of the run's own, a file named, a pipe, or a pseudo-terminal for input and output
// both); standard error is kept apart or joins standard output, and what was kept is read
// back when the run ends. The child starts with every signal at its default and none blocked,
// as a shell at a terminal starts a program, and without core files.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/test_machine.hpp"

namespace ondrel::testing {

// One resource limit, soft and hard alike ("ulimit -n 16" is {RLIMIT_NOFILE, 16}).
struct ResourceLimit {
    int resource = RLIMIT_NOFILE;
    rlim_t value = 0;
};

struct ProgramStart {
    // The program: a path, or a name looked up on the PATH the run gets; empty for the
    // built ondrel.
    std::string program;
    std::vector<std::string> arguments;  // after the program's name
    std::filesystem::path directory;     // where it starts; empty: where the test runs
    std::string input;                   // the whole of standard input
    bool input_stays_open = false;       // input is a pipe written by RunningProgram::type
    // "NAME=value" sets a variable, "NAME" alone removes it; the rest is the test's own.
    std::vector<std::string> environment;
    std::vector<ResourceLimit> limits;
    // Standard output to this file (/dev/full, say) instead of being kept.
    std::optional<std::filesystem::path> output_to;
    bool errors_with_output = false;  // standard error joins standard output ("2>&1")
    // Standard output through a pipe, read by wait_for_end: a file-size limit does not reach
    // it. output() then has nothing until the end.
    bool output_through_pipe = false;
    // A pseudo-terminal's slave as standard input and output and as the controlling terminal
    // of a session of the program's own, instead of the input and the kept output.
    int terminal = -1;
    // A process group of the program's own, below the test in its session: stop signals
    // from job control reach it even where the test's own group is orphaned (a CI run
    // started outside any terminal session), as they reach a job of an interactive shell.
    bool own_process_group = false;
};

struct ProgramOutcome {
    int status = -1;  // the exit status; -1 when a signal ended it
    int signal = 0;   // the signal that ended it, 0 when it exited
    std::string output;
    std::string errors;
};

// A started program, ended with SIGKILL and reaped if it still runs when the object goes.
class RunningProgram {
  public:
    explicit RunningProgram(const ProgramStart& start);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Writes to the open input (input_stays_open); false when not all of it was taken.
    bool type(const std::string& text) const;
    // Input written so far and still unread by the program.
    int input_unread() const;
    void close_input();
    bool send(int signal) const;
    // What it has written to standard output so far.
    std::string output() const;
    // Waits for the end and reads back what it wrote. An open input stays open until
    // close_input: ending it would race a signal just sent.
    ProgramOutcome wait_for_end();

  private:
    TemporaryDirectory files_;
    pid_t pid_ = -1;
    int input_ = -1;
    int output_pipe_ = -1;
    bool ended_ = false;
    std::filesystem::path output_;
};

// Starts the program with the whole of its input and waits for its end.
ProgramOutcome run_program(ProgramStart start);

// The program named as ProgramStart::program names it, found on the test's own PATH.
std::optional<std::filesystem::path> program_on_path(const std::string& name);

}  // namespace ondrel::testing
