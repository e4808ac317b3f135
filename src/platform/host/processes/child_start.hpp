// Starting a child program on a pseudo-terminal of its own: the terminal made and sized, the
// child started into a session of its own with that terminal as its controlling terminal,
// every signal at its default and no file of the shell open, in its directory (entered through
// the descriptor the caller holds), and executed.
//
// The child shares the shell's memory until its exec, and the shell waits for that moment
// (clone with CLONE_VM and CLONE_VFORK, as posix_spawn starts a child): nothing of the shell is
// copied for a child that at once becomes another program. Until then it runs on a stack of
// its own, makes only system calls, and has every signal blocked until the ones it must reset
// are at their default. A failure before or after the start (the child leaves its failed
// chdir or exec in the shell's memory) is answered with the DOS code of exec: 2 program
// missing, 3 directory missing, 8 too little memory (or handles), 5 anything else.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/dos_error.hpp"
#include "platform/host/processes/child_signals.hpp"
#include "platform/host/processes/process_calls.hpp"

namespace ondrel::platform {

struct ChildRequest {
    std::string program;                 // a host path; a relative one is taken from directory
    std::vector<std::string> arguments;  // after the program's name
    std::vector<std::string> environment;
    int directory = -1;  // the directory to start in, held open by the caller
    int rows = 25;
    int columns = 80;
    bool empty_input = true;  // standard input /dev/null, else the terminal
    SignalsToReset signals;   // put back to their default in the child
};

struct StartedChild {
    pid_t pid = -1;
    Descriptor master;  // the shell's side of the child's terminal, close-on-exec
};

DosResult<StartedChild> start_child(const ChildRequest& request);

}  // namespace ondrel::platform
