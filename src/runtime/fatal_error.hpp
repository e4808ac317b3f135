// Run-time errors. A failing operation throws a FatalError carrying the run-time error number
// and the location of the call in the shell that asked for the operation. It is caught once, at
// the top, where the report is written and the normal end follows; nothing else catches it.
#pragma once

#include <cstdint>
#include <source_location>
#include <version>

namespace ondrel::runtime {

// The run-time error numbers the shell's operations raise, one name each, as the table of
// run-time errors lists them.
enum class RuntimeError : std::uint8_t {
    illegal_function_call = 5,  // an argument outside the range an operation accepts
    overflow = 6,               // a number too large for its 16-bit integer or its text
    out_of_memory = 7,          // the system refuses memory (its error 8)
    string_space_full = 14,     // the store of live texts is full
    string_too_long = 15,       // a text longer than 32,750 bytes
    device_timeout = 24,        // the printer does not answer in time
    out_of_paper = 27,          // the printer is out of paper (system error 28)
    internal_error = 51,        // a system failure with no closer number
    bad_file_number = 52,       // the channel number is not open
    file_not_found = 53,        // system errors 2 and 18; nothing matches
    bad_file_mode = 54,         // the operation does not fit the channel's mode or device
    file_already_open = 55,     // the channel number is already open
    device_io_error = 57,       // system error 31; a device takes fewer bytes than written
    file_already_exists = 58,   // rename refused as access denied: the new name exists
    disk_full = 61,             // a disk file takes fewer bytes than written
    input_past_end = 62,        // reading a line when the file has nothing left
    bad_file_name = 64,         // empty, a wildcard where one file is needed, too long
    too_many_files = 67,        // system error 4
    device_unavailable = 68,    // system errors 14, 15 and 20
    permission_denied = 70,     // system error 19; sharing and lock violations (32, 33)
    disk_not_ready = 71,        // system error 21
    disk_media_error = 72,      // system errors 23, 25-27, 29, 30
    rename_across_disks = 74,   // system error 17
    path_file_access = 75,      // system errors 1, 5, 16; every extended error above 33
    path_not_found = 76,        // system error 3; a wildcard given to change directory
    memory_damaged = 242,       // system errors 7, 9 and 10
};

constexpr std::uint8_t error_number(RuntimeError error) {
    return static_cast<std::uint8_t>(error);
}

struct FatalError {
    std::uint8_t number = 0;  // the RuntimeError's number
    // Names the failing call site; 0 for numbers 241 and above.
    std::uint32_t location = 0;
};

// The keyboard input has ended for good (standard input closed): the program ends as "exit".
struct InputEnded {};

// Services take the place of their caller as a defaulted last argument, so the location
// names the call in the shell that asked for the failing operation.
#if defined(__cpp_lib_source_location)
using CallSite = std::source_location;
#else
// Compilers whose library has no std::source_location yet (clang 14 with this library, used for
// the fuzz build) give the same facts through their builtins.
class CallSite {
  public:
    static constexpr CallSite current(const char* file = __builtin_FILE(),
                                      std::uint_least32_t line = __builtin_LINE(),
                                      std::uint_least32_t column = __builtin_COLUMN()) noexcept {
        CallSite site;
        site.file_ = file;
        site.line_ = line;
        site.column_ = column;
        return site;
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr std::uint_least32_t line() const noexcept { return line_; }
    constexpr std::uint_least32_t column() const noexcept { return column_; }

  private:
    const char* file_ = "";
    std::uint_least32_t line_ = 0;
    std::uint_least32_t column_ = 0;
};
#endif

// A non-zero number for a call site, the same for the same source on every build.
std::uint32_t call_site_location(const CallSite& where);

[[noreturn]] void raise_error(RuntimeError error, const CallSite& where);

}  // namespace ondrel::runtime
