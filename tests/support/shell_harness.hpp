// A whole test machine for the shell: the grid video, a scripted keyboard, a fake clock, an
// environment, a temporary directory as drive C: served by the real DOS file services, the
// character devices and the printer and serial ports. run() runs the shell on it to its end (the
// end of the key script ends it as "exit" does); the screen and the files are read back after.
#pragma once

#include <string>
#include <vector>

#include "platform/host/files/host_dos_file_system.hpp"
#include "platform/host/ports/host_ports.hpp"
#include "platform/host/processes/host_process_launcher.hpp"
#include "platform/machine.hpp"
#include "platform/standard_devices.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {

struct ShellHarness {
    explicit ShellHarness(platform::PortBindings bindings = {});

    // Each line typed, then Enter.
    ShellHarness& type_lines(const std::vector<std::string>& lines);
    // Runs the shell to its end; the exit status.
    int run();

    // The screen as text, trailing blanks and trailing empty rows removed.
    std::string screen() const { return screen_text(test.video.grid()); }
    std::vector<std::string> rows() const { return screen_rows(test.video.grid()); }

    TestMachine test;
    TemporaryDirectory drive;  // drive C:
    platform::HostPorts ports;
    platform::StandardDevices devices;
    platform::HostDosFileSystem dos;
    // Children run headless on the test grid, with an empty input.
    platform::HostProcessLauncher launcher{test.video, platform::ChildInput::none, dos};
    platform::Machine machine;
};

// The screen a fresh run shows up to its first prompt, as screen() gives it, with the fake
// clock's start time: the banner and "07:05:09 03-09-2003>".
std::string banner_text();

}  // namespace ondrel::testing
