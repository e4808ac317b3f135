// Run-time errors. A failing operation throws a FatalError carrying the run-time error number
// and the location of the call in the shell that asked for the operation. It is caught once, at
// the top, where the report is written and the normal end follows; nothing else catches it.
#pragma once

#include <cstdint>
#include <source_location>
#include <version>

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

[[noreturn]] void raise_error(std::uint8_t number, const CallSite& where);

}  // namespace ondrel::runtime
