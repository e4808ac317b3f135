// The banner step: the screen cleared and the three-line title.
#pragma once

#include "runtime/console.hpp"

namespace ondrel::shell {

void write_banner(runtime::Console& console);

}  // namespace ondrel::shell
