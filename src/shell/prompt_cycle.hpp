// The whole program on a machine: start-up, the banner, the prompt cycle and the end.
#pragma once

namespace ondrel::platform {
struct Machine;
}

namespace ondrel::shell {

// Runs the shell on the machine to its end ("exit", the end of the keyboard input or a
// run-time error after its report). Returns the exit status, 0 on every path.
int run_shell(platform::Machine& machine);

}  // namespace ondrel::shell
