// The arguments a POSIX interpreter receives for a DOS command tail.
#pragma once

#include <string>
#include <vector>

#include "platform/process.hpp"

namespace ondrel::platform {

// The arguments (after the program name) for a DOS tail: "/C command" gives "-c" and the
// command, an empty tail none; any other tail is split at its blanks. Codes 80h and above are
// passed as the UTF-8 of their code page 437 characters, the host's own text.
std::vector<std::string> interpreter_arguments(const CommandTail& tail);

}  // namespace ondrel::platform
