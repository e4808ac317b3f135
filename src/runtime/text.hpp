// Texts: byte strings of 0 to 32,750 bytes in code page 437, values that copy on assignment.
// Columns are 1-based; counts and columns are 16-bit signed values in the shell's use.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/fatal_error.hpp"

namespace ondrel::runtime {

using Text = std::string;

inline constexpr std::size_t max_text_length = 32750;

Text left_part(const Text& text, int count, const CallSite& where = SourceLocation::current());
Text substring_from(const Text& text, int column, const CallSite& where = SourceLocation::current());
Text substring(const Text& text, int column, int count,
               const CallSite& where = SourceLocation::current());
Text right_part(const Text& text, int count, const CallSite& where = SourceLocation::current());
Text blank_text(int count, const CallSite& where = SourceLocation::current());
int text_length(const Text& text);
bool texts_equal(const Text& a, const Text& b);
Text concatenate(const Text& a, const Text& b, const CallSite& where = SourceLocation::current());
// a-z as A-Z, every other byte as it is: the names the run-time hands to the system.
Text upper_case_ascii(Text text);

}  // namespace ondrel::runtime
