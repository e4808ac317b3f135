// The lower-casing of the command line: each byte on its own, the length never changes. Only
// A-Z and seven capitals of code page 437 have a lower-case form here.
#pragma once

#include <cstdint>

#include "runtime/text.hpp"

namespace ondrel::shell {

std::uint8_t lower_case_code(std::uint8_t code);
runtime::Text lower_case(const runtime::Text& text);

}  // namespace ondrel::shell
