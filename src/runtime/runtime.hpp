// The run-time state of one run: the console and the open channels, over the machine. The
// machine itself is the run-time services' own (machine_parts.hpp).
#pragma once

#include "platform/machine.hpp"
#include "runtime/channels.hpp"
#include "runtime/console.hpp"

namespace ondrel::runtime {

struct Runtime {
    explicit Runtime(platform::Machine& machine);
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Console console;
    Channels channels;

  private:
    friend platform::Machine& machine_parts(Runtime& runtime);

    platform::Machine& machine_;
};

}  // namespace ondrel::runtime
