// The one translation of DOS error codes into run-time error numbers, as the run-time library
// of a DOS program does it.
#pragma once

#include <cstdint>

#include "platform/dos_error.hpp"
#include "runtime/fatal_error.hpp"

namespace ondrel::runtime {

RuntimeError runtime_error_for(platform::DosError code);
// The number of runtime_error_for.
std::uint8_t runtime_error_number(platform::DosError code);

[[noreturn]] void raise_dos_error(platform::DosError code, const CallSite& where);

}  // namespace ondrel::runtime
