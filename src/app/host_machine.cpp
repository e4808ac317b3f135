/*
 * Checks the start directory and each further drive, then builds the machine's parts and gathers
 * pointers to them in one Machine. The settings choose the ports, the front end and the drives;
 * the front end supplies the video and keyboard that the devices, the launcher and the Machine
 * use. Call drives_refusal before constructing a HostMachine, because the constructor makes no
 * such check itself.
 */
#include "app/host_machine.hpp"

#include "platform/host/files/memory_reuse.hpp"
#include "platform/host/host_environment.hpp"
#include "platform/host/start_settings.hpp"

namespace ondrel::app {

namespace {

constexpr int screen_height = 25;

// ONDREL_COLUMNS=40 gives the 40-column text mode; anything else the 80-column one.
int screen_width(const platform::Environment& environment) {
    return environment.value("ONDREL_COLUMNS") == "40" ? 40 : 80;
}

}  // namespace

std::optional<std::string> drives_refusal() {
    if (auto refusal = platform::start_directory_refusal()) {
        return refusal;
    }
    // Made by the same call as in the constructor, so the drives checked are the drives later
    // mounted.
    const platform::DriveMap drives = platform::HostDosFileSystem::drives_from_settings(
        platform::host_environment(), platform::host_start_directory());
    for (const auto& [letter, directory] : drives) {
        if (letter == 'C') {
            continue;  // the start directory, checked above
        }
        if (auto refusal = platform::drive_variable_refusal(letter, directory)) {
            return refusal;
        }
    }
    return std::nullopt;
}

// Members are built in the order the class declares them, and each initializer reads only earlier
// ones: devices_ needs front_end_ and ports_, dos_ needs devices_ and clock_. Moving a declaration
// in the header could hand over a part not yet built. machine_ comes last and holds addresses of
// its siblings.
HostMachine::HostMachine()
    : environment_(platform::host_environment()),
      ports_(platform::HostPorts::from_settings(environment_)),
      front_end_(
          platform::terminal::make_front_end(screen_width(environment_), screen_height,
                                             environment_.value("ONDREL_TRANSCRIPT").value_or(""))),
      devices_(front_end_->video(), *ports_, &front_end_->keyboard()),
      // Drive C: is the directory the program was started in.
      dos_(platform::HostDosFileSystem::drives_from_settings(environment_,
                                                             platform::host_start_directory()),
           devices_, &clock_),
      launcher_(
          front_end_->video(),
          front_end_->interactive() ? platform::ChildInput::terminal : platform::ChildInput::none,
          dos_, front_end_->child_keys()),
      machine_{&front_end_->video(), &front_end_->keyboard(), &clock_,   &dos_,
               ports_.get(),         &environment_,           &launcher_} {
    // --trash (ONDREL_TRASH set, and not to 0): del keeps what it deletes in the user's trash.
    if (const auto trash = environment_.value("ONDREL_TRASH");
        trash && !trash->empty() && *trash != "0") {
        dos_.use_trash(platform::Trash::for_user(environment_).value_or(platform::Trash("")));
    }
    platform::keep_freed_memory_for_reuse();
}

void HostMachine::finish() {
    front_end_->finish();
}

void HostMachine::leave_for_exit() {
    dos_.leave_caches_for_exit();
}

}  // namespace ondrel::app
