// ondrel: the composition root. The host machine is built here, the shell runs on it, and
// every end of the run is exit status 0.
#include "platform/host/host_machine.hpp"
#include "shell/shell.hpp"

int main() {
    ondrel::platform::HostMachine host;
    try {
        ondrel::shell::run_shell(host.machine());
    } catch (...) {
        // A failure of the program itself still leaves the user's terminal as it was, with
        // the last screen on it; then it takes its course.
        host.finish();
        throw;
    }
    host.finish();
    host.leave_for_exit();
    return 0;
}
