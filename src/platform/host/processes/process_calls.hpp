// Small host calls shared by the child-process code: a descriptor that closes itself and the
// one loop that repeats a call a signal interrupted, the same ones the file code uses.
#pragma once

#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

// An owned host descriptor (-1 when none).
using Descriptor = UniqueFd;

}  // namespace ondrel::platform
