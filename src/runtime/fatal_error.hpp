// Run-time errors. A failing operation throws a FatalError carrying the run-time error number
// and the location of the call in the shell that asked for the operation. It is caught once, at
// the top, where the report is written and the normal end follows; nothing else catches it.
#pragma once

#include <cstdint>
#include <source_location>
#include <string_view>
#include <version>

#include "runtime/error_places.hpp"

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

// Where a failing service was called from: SourceLocation is std::source_location, or where
// the compiler's library has none yet (clang 14 with this library, used for the fuzz build)
// the same facts through its builtins.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
  public:
    static constexpr SourceLocation current(
        const char* file = __builtin_FILE(), std::uint_least32_t line = __builtin_LINE(),
        std::uint_least32_t column = __builtin_COLUMN()) noexcept {
        SourceLocation site;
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

// Calls from outside the shell (tests, tools) are numbered above every place of the table.
inline constexpr std::uint32_t first_outside_location = 65536;

// The file is one of the program's own run-time services, shell or commands.
constexpr bool is_shell_source(std::string_view file) {
    std::size_t start = file.rfind("/src/");
    start =
        start == std::string_view::npos ? (file.starts_with("src/") ? 4 : file.size()) : start + 5;
    const std::string_view rest = file.substr(start);
    for (std::string_view folder : {"runtime/", "shell/", "commands/"}) {
        if (rest.starts_with(folder) && rest.find('/', folder.size()) == std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// A number for a call from outside the shell, the same for the same source on every build:
// FNV-1a over the file's own name (not its folder, which differs between checkouts), the line
// and the column, folded above the table's numbers.
constexpr std::uint32_t outside_location(const SourceLocation& where) {
    std::string_view file = where.file_name();
    if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) {
        file.remove_prefix(slash + 1);
    }
    std::uint32_t hash = 2166136261U;
    auto mix = [&hash](std::uint32_t byte) {
        hash ^= byte;
        hash *= 16777619U;
    };
    for (char c : file) {
        mix(static_cast<unsigned char>(c));
    }
    for (std::uint32_t value : {where.line(), where.column()}) {
        for (int shift = 0; shift < 32; shift += 8) {
            mix((value >> shift) & 0xFFU);
        }
    }
    return first_outside_location + hash % (0xFFFFFFFFU - first_outside_location);
}

// Reached only at compile time, where it stops the build: see CallSite.
void a_call_in_the_shell_names_its_place();
void a_place_has_a_row_in_the_table();

// The place a service was asked for from, for the location of its error. Services take it as
// a last argument; the shell names each call's place from the table (error_places.hpp), so its
// number is small and stays the same from version to version. Left out, the argument is the
// caller's source location: that is for tests and tools only, and a call in the shell, its
// commands or the run-time services that leaves it out does not compile.
class CallSite {
  public:
    // Implicit: every call names its place as the bare enumerator.
    consteval CallSite(Place place) : location_(place_number(place)) {
        if (!has_place(location_)) {
            a_place_has_a_row_in_the_table();
        }
    }
#if defined(__cpp_lib_source_location)
    // Implicit: the default argument of every service.
    consteval CallSite(const SourceLocation& where) : location_(outside_location(where)) {
        if (is_shell_source(where.file_name())) {
            a_call_in_the_shell_names_its_place();
        }
    }
#else
    // Implicit: the default argument of every service.
    constexpr CallSite(const SourceLocation& where) : location_(outside_location(where)) {}
#endif

    // Never 0: 0 means "no place known".
    constexpr std::uint32_t location() const {
        return location_;
    }

  private:
    std::uint32_t location_;
};

[[noreturn]] void raise_error(RuntimeError error, const CallSite& where);

}  // namespace ondrel::runtime
