/*
 * Returns the machine that a Runtime or a Channels holds, one overload for each owner.
 */
#include "runtime/machine_parts.hpp"

#include "runtime/runtime.hpp"

namespace ondrel::runtime {

platform::Machine& machine_parts(Runtime& runtime) {
    return runtime.machine_;
}

platform::Machine& machine_parts(Channels& channels) {
    return channels.machine_;
}

}  // namespace ondrel::runtime
