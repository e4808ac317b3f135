#include "runtime/runtime.hpp"

#include "platform/machine.hpp"

namespace ondrel::runtime {

Runtime::Runtime(platform::Machine& machine_parts)
    : machine(machine_parts),
      console(*machine_parts.video, *machine_parts.keyboard),
      channels(machine_parts, console) {}

}  // namespace ondrel::runtime
