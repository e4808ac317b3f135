// The start of a child through posix_spawn, for the builds that take that path
// (ONDREL_SPAWN_START: the ThreadSanitizer builds). posix_spawn's child runs only the C
// library's own code until its exec, which a sanitizer can follow; the child gets the same as
// through child_start.cpp's own start: a session of its own with its terminal (opened by name
// after setsid, which makes it the controlling terminal) as standard output and error and, or
// an empty input, as standard input; every signal asked for at its default and none blocked; no
// file of the shell; the start directory entered through its descriptor.
#pragma once

#include <sys/types.h>

#include "platform/host/processes/child_start.hpp"

namespace ondrel::platform {

struct SpawnOutcome {
    pid_t pid = -1;
    int error = 0;  // errno of the failed start, 0 when the child runs
};

SpawnOutcome spawn_child(const ChildRequest& request, char* const* arguments,
                         char* const* environment, int master, int input);

}  // namespace ondrel::platform
