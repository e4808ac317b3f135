// What the run takes from the process: its environment block and its start directory.
#pragma once

#include <string>

#include "platform/environment.hpp"

namespace ondrel::platform {

// The process environment's strings in their order, as a DOS program sees them.
Environment host_environment();

// The directory the program was started in ("." when it cannot be named).
std::string host_start_directory();

}  // namespace ondrel::platform
