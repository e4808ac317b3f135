// The start of a child through posix_spawn. See child_spawn.hpp.
#include "platform/host/processes/child_spawn.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>

namespace ondrel::platform {

// Records the child's set-up as file actions and attributes, which posix_spawn applies in the
// child before the exec: first the session and signals, then the file actions in the order added.
// The caller keeps ownership of master and input. The outcome holds either a pid with error 0, or
// pid -1 with an error number.
SpawnOutcome spawn_child(const ChildRequest& request, char* const* arguments,
                         char* const* environment, int master, int input) {
    SpawnOutcome outcome;
    std::array<char, 64> name{};
    if (::ptsname_r(master, name.data(), name.size()) != 0) {
        outcome.error = errno;
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    }
    // Opened without O_NOCTTY by the leader of a new session: its controlling terminal.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, name.data(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // With no input given (-1), standard input becomes a copy of the terminal just opened, so this
    // must follow that open.
    if (input < 0) {
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDIN_FILENO);
    }
    posix_spawn_file_actions_addfchdir_np(&actions, request.directory);
    // Comes after the directory is entered and input is copied, since it closes those descriptors
    // too when they are above 2.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (std::size_t i = 0; i < request.signals.count; ++i) {
        sigaddset(&defaults, request.signals.numbers[i]);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags posix_spawn would ignore both signal sets.
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The error comes back as the return value, not through errno.
    outcome.error = ::posix_spawn(&outcome.pid, request.program.c_str(), &actions, &attributes,
                                  arguments, environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (outcome.error != 0) {
        outcome.pid = -1;
    }
    return outcome;
}

}  // namespace ondrel::platform
