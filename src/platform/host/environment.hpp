// The environment block of the run, read from the process environment.
#pragma once

#include "platform/environment.hpp"

namespace ondrel::platform {

// The process environment's strings in their order, as a DOS program sees them.
Environment host_environment();

}  // namespace ondrel::platform
