// Drives C: and D: over two temporary directories, served by the real DOS file services, with
// the run-time state over them on a screen of a given width: the machine the disk services'
// tests run on.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/files/host_dos_file_system.hpp"
#include "platform/host/ports/host_ports.hpp"
#include "platform/machine.hpp"
#include "platform/standard_devices.hpp"
#include "runtime/runtime.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {

struct DiskMachine {
    explicit DiskMachine(int width = 80);

    platform::Machine parts();

    std::vector<std::string> rows() const;
    void make_directory(const std::string& relative) const;
    void make_read_only(const std::string& relative) const;
    // The free-space line as the listing must write it.
    std::string free_line();

    TestMachine test;
    platform::Video video;
    TemporaryDirectory c;
    TemporaryDirectory d;
    platform::HostPorts ports;
    platform::StandardDevices devices;
    platform::HostDosFileSystem dos;
    platform::Machine machine;
    runtime::Runtime runtime;
};

// The run-time error the action raised, which must name where it was raised; none when the
// action returned.
std::optional<int> raised(const std::function<void()>& action);

}  // namespace ondrel::testing
