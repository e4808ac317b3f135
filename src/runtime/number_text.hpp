// Number text: a sign position, up to 7 or 15 significant digits (with a point or an
// exponent where needed) and one trailing blank.
#pragma once

#include "runtime/console.hpp"
#include "runtime/text.hpp"

namespace ondrel::runtime {

Text format_number(double value, int digits, const CallSite& where = SourceLocation::current());
// A number item, written with the fit rule; no line end.
void console_write_number(Console& console, double value, int digits,
                          const CallSite& where = SourceLocation::current());

}  // namespace ondrel::runtime
