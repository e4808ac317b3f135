/*
 * Assembles the machine from parts that depend on one another. The environment settles the ports,
 * the screen width and the drives; the front end then lends its video and keyboard to the devices
 * and its video to the launcher. machine_ gathers pointers to the parts.
 */
#include "platform/host/host_machine.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/host/environment.hpp"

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

// Members are initialised in the order the class declares them, whatever the order here, so
// environment_, ports_ and front_end_ must be declared before the members that read them. machine_
// holds plain pointers, which last only as long as these parts.
HostMachine::HostMachine()
    : environment_(host_environment()),
      ports_(HostPorts::from_settings(environment_)),
      front_end_(terminal::make_front_end(screen_width(environment_), screen_height)),
      devices_(front_end_->video(), *ports_, &front_end_->keyboard()),
      dos_(HostDosFileSystem::drives_from_settings(environment_, start_directory()), devices_),
      launcher_(front_end_->video(),
                front_end_->interactive() ? ChildInput::terminal : ChildInput::none),
      machine_{&front_end_->video(), &front_end_->keyboard(), &clock_,   &dos_,
               ports_.get(),         &environment_,           &launcher_} {}

void HostMachine::finish() {
    front_end_->finish();
}

void HostMachine::leave_for_exit() {
    dos_.leave_caches_for_exit();
}

}  // namespace ondrel::platform
