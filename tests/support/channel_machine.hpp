// A whole test machine for the channel layer and the commands above it: the test parts, a
// temporary directory as drive C: served by the real DOS file services, the character devices,
// printer and serial ports with the bindings a test gives, and the run-time state over them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/host/files/host_dos_file_system.hpp"
#include "platform/host/ports/host_ports.hpp"
#include "platform/machine.hpp"
#include "platform/standard_devices.hpp"
#include "runtime/runtime.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {

struct ChannelMachine {
    explicit ChannelMachine(platform::PortBindings bindings = {});

    TestMachine test;
    TemporaryDirectory drive;
    platform::HostPorts ports;
    platform::StandardDevices devices;
    platform::HostDosFileSystem dos;
    platform::Machine machine;
    runtime::Runtime runtime;

    runtime::Channels& channels() { return runtime.channels; }
    // The host path of a name below drive C:.
    std::string host_path(const std::string& relative) const;
};

// The run-time error number that the action raised; no value when it raised none.
std::optional<int> error_number(const std::function<void()>& action);

}  // namespace ondrel::testing
