/*
 * Builds the run state; console must be declared before channels, which is constructed from it.
 */
#include "runtime/runtime.hpp"

#include "platform/machine.hpp"

namespace ondrel::runtime {

Runtime::Runtime(platform::Machine& machine)
    : console(*machine.video, *machine.keyboard), channels(machine, console), machine_(machine) {}

}  // namespace ondrel::runtime
