// The run-time state of one run: the machine, the console and the open channels.
#pragma once

#include "platform/machine.hpp"
#include "runtime/channels.hpp"
#include "runtime/console.hpp"

namespace ondrel::runtime {

struct Runtime {
    explicit Runtime(platform::Machine& machine_parts);

    platform::Machine& machine;
    Console console;
    Channels channels;
};

}  // namespace ondrel::runtime
