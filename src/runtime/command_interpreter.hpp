// The command interpreter's place in the environment block and the tail it is given: the
// helpers of run_command_interpreter (declared with the other disk services).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/text.hpp"

namespace ondrel::runtime {

// At most this many characters of a command reach the interpreter (the tail holds "/C ", the
// command and, in its length byte, the count of both).
inline constexpr int interpreter_command_limit = 124;

// The interpreter named by the block: the first string that begins with exactly "COMSPEC"
// followed by "=", a blank or nothing; its value starts after that one character, blanks
// skipped. No value when there is no such string.
std::optional<std::string> command_interpreter_path(const std::vector<std::string>& strings);

// The text of the tail: empty for an empty command, otherwise "/C ", then the command cut to
// its first 124 characters.
Text command_tail_text(const Text& command);

}  // namespace ondrel::runtime
