// The machine behind the run-time services, for the services alone. Commands and the shell
// reach the machine only through the services; the build refuses this header to them.
#pragma once

#include "platform/machine.hpp"

namespace ondrel::runtime {

struct Runtime;
class Channels;

platform::Machine& machine_parts(Runtime& runtime);
platform::Machine& machine_parts(Channels& channels);

}  // namespace ondrel::runtime
