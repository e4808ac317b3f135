// Running the command interpreter (DOS exec of COMSPEC with "/C command"), with its place in the
// environment block and the tail it is given.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "runtime/fatal_error.hpp"
#include "runtime/text.hpp"

namespace ondrel::runtime {

struct Runtime;

// Runs the command interpreter with the command and waits for it; the screen goes on below
// what the program left. No interpreter named in the environment is error 5.
void run_command_interpreter(Runtime& runtime, const Text& command,
                             const CallSite& where = SourceLocation::current());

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
