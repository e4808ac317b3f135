// The host machine: every part built from the process's settings (ONDREL_* variables), on
// the terminal or the headless front end, and wired into one Machine. It runs nothing; main
// hands machine() to the shell and calls finish() on every way out, so the terminal is put
// back with the last screen left visible.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/environment.hpp"
#include "platform/host/files/host_dos_file_system.hpp"
#include "platform/host/host_clock.hpp"
#include "platform/host/ports/host_ports.hpp"
#include "platform/host/processes/host_process_launcher.hpp"
#include "platform/host/terminal/front_end.hpp"
#include "platform/machine.hpp"
#include "platform/standard_devices.hpp"

namespace ondrel::app {

// The drives the settings name, checked before the machine is built: the one-line refusal
// when the directory started in (drive C:) or a directory a drive variable names cannot be
// found, so that no run starts on a drive that is not there. Nothing otherwise.
std::optional<std::string> drives_refusal();

class HostMachine {
  public:
    // A terminal that cannot take the screen ends the program here, before the run begins.
    HostMachine();
    HostMachine(const HostMachine&) = delete;
    HostMachine& operator=(const HostMachine&) = delete;

    platform::Machine& machine() { return machine_; }

    // The last screen shown (or written to the transcript) and the terminal handed back.
    // Idempotent.
    void finish();
    // The run has ended normally: the directory caches are left to the process's end, which
    // takes them back at once rather than block by block.
    void leave_for_exit();

  private:
    platform::Environment environment_;
    platform::HostClock clock_;
    std::unique_ptr<platform::HostPorts> ports_;
    std::unique_ptr<platform::terminal::FrontEnd> front_end_;
    platform::StandardDevices devices_;
    platform::HostDosFileSystem dos_;
    platform::HostProcessLauncher launcher_;
    platform::Machine machine_;
};

}  // namespace ondrel::app
