// The one translation of DOS error codes into run-time error numbers, as the run-time library
// of a DOS program does it.
#pragma once

#include <cstdint>
#include <utility>

#include "platform/dos_error.hpp"
#include "runtime/fatal_error.hpp"

namespace ondrel::runtime {

RuntimeError runtime_error_for(platform::DosError code);

[[noreturn]] void raise_dos_error(platform::DosError code, const CallSite& where);

// The value of a DOS call, or its failure raised as the run-time error it translates to.
template <typename T>
T checked(platform::DosResult<T> result, const CallSite& where) {
    if (!result)
        raise_dos_error(result.error(), where);
    return std::move(*result);
}

inline void checked(platform::DosStatus status, const CallSite& where) {
    if (!status)
        raise_dos_error(status.error(), where);
}

}  // namespace ondrel::runtime
