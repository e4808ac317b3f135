// The program launch commands. See program_launch.hpp.
#include "commands/program_launch.hpp"

#include "runtime/command_interpreter.hpp"

namespace ondrel::commands {

// Differs from run_program in its place and in returning banner, which gives up the rest of the
// chain for this line.
shell::Flow execute_program(shell::Shell& shell, const runtime::Text& argument) {
    runtime::run_command_interpreter(shell.runtime, argument, runtime::Place::execute_running);
    return shell::Flow::banner;
}

shell::Flow run_program(shell::Shell& shell, const runtime::Text& argument) {
    // The line stays in the chain afterwards, so later tests still see it.
    runtime::run_command_interpreter(shell.runtime, argument, runtime::Place::run_running);
    return shell::Flow::next_test;
}

}  // namespace ondrel::commands
