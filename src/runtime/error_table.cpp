#include "runtime/error_table.hpp"

#include <array>

namespace ondrel::runtime {

namespace {

// DOS codes 0..33 in order. 51 stands for an operating-system failure with no closer number;
// 242 for damaged memory bookkeeping.
constexpr std::array<std::uint8_t, 34> translation = {
    51,   // 0  no error code at all
    75,   // 1  invalid function
    53,   // 2  file not found
    76,   // 3  path not found
    67,   // 4  too many open files
    75,   // 5  access denied
    51,   // 6  invalid handle
    242,  // 7  memory control blocks destroyed
    7,    // 8  insufficient memory
    242,  // 9  invalid memory block address
    242,  // 10 invalid environment
    51,   // 11 invalid format
    51,   // 12 invalid access code
    51,   // 13 invalid data
    68,   // 14 reserved
    68,   // 15 invalid drive
    75,   // 16 attempt to remove the current directory
    74,   // 17 not same device
    53,   // 18 no more files
    70,   // 19 write-protected disk
    68,   // 20 unknown unit
    71,   // 21 drive not ready
    51,   // 22 unknown command
    72,   // 23 CRC error
    51,   // 24 bad request structure length
    72,   // 25 seek error
    72,   // 26 unknown media type
    72,   // 27 sector not found
    27,   // 28 printer out of paper
    72,   // 29 write fault
    72,   // 30 read fault
    57,   // 31 general failure
    70,   // 32 sharing violation
    70,   // 33 lock violation
};

}  // namespace

std::uint8_t runtime_error_number(platform::DosError code) {
    auto index = static_cast<std::size_t>(code);
    // Every extended code above 33 is an access error.
    return index < translation.size() ? translation[index] : 75;
}

void raise_dos_error(platform::DosError code, const CallSite& where) {
    raise_error(runtime_error_number(code), where);
}

}  // namespace ondrel::runtime
