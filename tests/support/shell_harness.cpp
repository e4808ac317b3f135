// The shell test machine. See shell_harness.hpp.
#include "support/shell_harness.hpp"

#include "shell/prompt_cycle.hpp"

namespace ondrel::testing {

// The machine's pointers refer to sibling members declared ahead of it, so those are built first
// and live until the machine itself is gone.
ShellHarness::ShellHarness(platform::PortBindings bindings)
    : ports(std::move(bindings)),
      devices(test.video, ports, &test.keyboard),
      dos(platform::DriveMap{{'C', drive.path().string()}}, devices),
      machine(test.machine()) {
    machine.dos = &dos;
    machine.ports = &ports;
    machine.launcher = &launcher;
}

ShellHarness& ShellHarness::type_lines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // Keys are only queued here, so this has to come before run(); returning the harness lets
        // the two calls be chained.
        test.keyboard.type_line(line);
    }
    return *this;
}

int ShellHarness::run() {
    return shell::run_shell(machine);
}

std::string banner_text() {
    return "\n"
           "   \x01 Tavrimo Ondrel 1.00\n"
           "   By the Ondrel developers\n"
           "   Free to copy and share\n"
           "\n";
}

}  // namespace ondrel::testing
