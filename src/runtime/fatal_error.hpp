// Run-time errors. A failing operation throws a FatalError carrying the run-time error number
// and the location of the call in the shell that asked for the operation. It is caught once, at
// the top, where the report is written and the normal end follows; nothing else catches it.
#pragma once

#include <cstdint>
#include <source_location>

namespace ondrel::runtime {

struct FatalError {
    std::uint8_t number = 0;
    // Names the failing call site; 0 for numbers 241 and above.
    std::uint32_t location = 0;
};

// The keyboard input has ended for good (standard input closed): the program ends as "exit".
struct InputEnded {};

// Services take the place of their caller as a defaulted last argument, so the location
// names the call in the shell that asked for the failing operation.
using CallSite = std::source_location;

// A non-zero number for a call site, the same for the same source on every build.
std::uint32_t call_site_location(const CallSite& where);

[[noreturn]] void raise_error(std::uint8_t number, const CallSite& where);

}  // namespace ondrel::runtime
