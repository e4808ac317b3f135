// The one translation of a host failure (errno) into the DOS error code of the INT 21h call
// that failed. DOS separates "file missing" from "path missing" and each call has a short
// list of codes it may answer with; the caller says which call failed and what it knows of
// the path, and gets the code a DOS program would see.
#pragma once

#include <cstdint>

#include "platform/dos/dos_function.hpp"
#include "platform/dos_error.hpp"

namespace ondrel::platform {

// What the caller knows of the failing call beyond errno.
struct HostFailure {
    int error_number = 0;  // errno as the host call left it
    DosFunction function = DosFunction::open;
    // Whether the directory that should hold the last path element exists: DOS answers 2
    // (file not found) for a missing last element and 3 (path not found) for a missing
    // directory.
    bool parent_exists = true;
};

// The DOS code for a host failure. DosError::none means the host condition is no failure in
// DOS: a full disk on write (DOS answers a short count instead) and a seek on a pipe (DOS
// answers position 0). Codes outside the function's list become its fallback, as MS-DOS
// does, except the critical-error codes (19-31) and the sharing violation (32), which are
// what the program's own critical-error handling reports, and too many open files (4).
DosError dos_error_from_host(const HostFailure& failure);

}  // namespace ondrel::platform
