#include "runtime/error_table.hpp"

#include <array>

namespace ondrel::runtime {

namespace {

// DOS codes 0..33 in order. internal_error (51) stands for an operating-system failure with no
// closer number; memory_damaged (242) for damaged memory bookkeeping.
using E = RuntimeError;
constexpr std::array<RuntimeError, 34> translation = {
    E::internal_error,       // 0  no error code at all
    E::path_file_access,     // 1  invalid function
    E::file_not_found,       // 2  file not found
    E::path_not_found,       // 3  path not found
    E::too_many_files,       // 4  too many open files
    E::path_file_access,     // 5  access denied
    E::internal_error,       // 6  invalid handle
    E::memory_damaged,       // 7  memory control blocks destroyed
    E::out_of_memory,        // 8  insufficient memory
    E::memory_damaged,       // 9  invalid memory block address
    E::memory_damaged,       // 10 invalid environment
    E::internal_error,       // 11 invalid format
    E::internal_error,       // 12 invalid access code
    E::internal_error,       // 13 invalid data
    E::device_unavailable,   // 14 reserved
    E::device_unavailable,   // 15 invalid drive
    E::path_file_access,     // 16 attempt to remove the current directory
    E::rename_across_disks,  // 17 not same device
    E::file_not_found,       // 18 no more files
    E::permission_denied,    // 19 write-protected disk
    E::device_unavailable,   // 20 unknown unit
    E::disk_not_ready,       // 21 drive not ready
    E::internal_error,       // 22 unknown command
    E::disk_media_error,     // 23 CRC error
    E::internal_error,       // 24 bad request structure length
    E::disk_media_error,     // 25 seek error
    E::disk_media_error,     // 26 unknown media type
    E::disk_media_error,     // 27 sector not found
    E::out_of_paper,         // 28 printer out of paper
    E::disk_media_error,     // 29 write fault
    E::disk_media_error,     // 30 read fault
    E::device_io_error,      // 31 general failure
    E::permission_denied,    // 32 sharing violation
    E::permission_denied,    // 33 lock violation
};

}  // namespace

RuntimeError runtime_error_for(platform::DosError code) {
    auto index = static_cast<std::size_t>(code);
    // Every extended code above 33 is an access error.
    return index < translation.size() ? translation[index] : RuntimeError::path_file_access;
}

void raise_dos_error(platform::DosError code, const CallSite& where) {
    raise_error(runtime_error_for(code), where);
}

}  // namespace ondrel::runtime
