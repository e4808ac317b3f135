// The host machine: every part built from the process's settings, the shell run on it, and
// the terminal handed back with the last screen left visible, whatever way the run ends.
#include "platform/host/host_machine.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "platform/dos_file_system.hpp"
#include "platform/environment.hpp"
#include "platform/host/host_clock.hpp"
#include "platform/machine.hpp"
#include "platform/ports.hpp"
#include "platform/process.hpp"
#include "platform/standard_devices.hpp"
#include "platform/host/terminal/front_end.hpp"
#include "shell/shell.hpp"

namespace ondrel::platform {

namespace {

constexpr int screen_height = 25;

// ONDREL_COLUMNS=40 gives the 40-column text mode; anything else the 80-column one.
int screen_width(const Environment& environment) {
    return environment.value("ONDREL_COLUMNS") == "40" ? 40 : 80;
}

// Drive C: is the directory the program was started in.
std::string start_directory() {
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string(".") : here.string();
}

}  // namespace

int run_on_host() {
    Environment environment = Environment::from_host();
    HostClock clock;
    std::unique_ptr<Ports> ports = Ports::from_settings(environment);
    std::unique_ptr<terminal::FrontEnd> front_end =
        terminal::make_front_end(screen_width(environment), screen_height);
    Video& video = front_end->video();
    Keyboard& keyboard = front_end->keyboard();
    StandardDevices devices(video, *ports, &keyboard);
    DosFileSystem dos(DosFileSystem::drives_from_settings(environment, start_directory()), devices);
    ProcessLauncher launcher(video,
                             front_end->interactive() ? ChildInput::terminal : ChildInput::none);
    Machine machine{&video, &keyboard, &clock, &dos, ports.get(), &environment, &launcher};
    try {
        shell::run_shell(machine);
    } catch (...) {
        // A failure of the program itself still leaves the user's terminal as it was, with
        // the last screen on it; then it takes its course.
        front_end->finish();
        throw;
    }
    front_end->finish();
    dos.leave_caches_for_exit();
    return 0;
}

}  // namespace ondrel::platform
