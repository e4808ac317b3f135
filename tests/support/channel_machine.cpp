// The channel test machine. See channel_machine.hpp.
#include "support/channel_machine.hpp"

#include "runtime/fatal_error.hpp"

namespace ondrel::testing {

namespace {

// The machine holds pointers to dos and ports, so both must outlive it.
platform::Machine parts_of(TestMachine& test, platform::DosFileSystem& dos,
                           platform::Ports& ports) {
    platform::Machine machine = test.machine();
    machine.dos = &dos;
    machine.ports = &ports;
    return machine;
}

}  // namespace

// Members are built in the order of their declaration: the drive's directory exists before dos
// maps it, and dos and ports before the machine points to them.
ChannelMachine::ChannelMachine(platform::PortBindings bindings)
    : ports(std::move(bindings)),
      devices(test.video, ports, &test.keyboard),
      dos(platform::DriveMap{{'C', drive.path().string()}}, devices),
      machine(parts_of(test, dos, ports)),
      runtime(machine) {}

std::string ChannelMachine::host_path(const std::string& relative) const {
    return (drive.path() / relative).string();
}

// Only FatalError is turned into a number; another exception passes on to the test.
std::optional<int> error_number(const std::function<void()>& action) {
    try {
        action();
    } catch (const runtime::FatalError& error) {
        return error.number;
    }
    return std::nullopt;
}

}  // namespace ondrel::testing
