// The command shell: start-up, banner, prompt cycle, lower-casing and the dispatcher. Command
// handlers receive the shell and the argument cut from the command line, and say how control
// goes on through a Flow.
#pragma once

#include <cstdint>

#include "runtime/channels.hpp"
#include "runtime/runtime.hpp"
#include "runtime/text.hpp"

namespace ondrel::shell {

using runtime::Text;

// How control goes on after a command.
enum class Flow : std::uint8_t {
    next_test,     // the dispatcher goes on with the next test of the chain
    banner,        // leave the chain; the banner step follows ("execute", "open")
    lower_casing,  // leave the chain; the lower-casing step runs on the new raw_line ("do")
    end,           // the normal end of the program ("exit")
};

// The channel a "do" script is read from, line by line.
inline constexpr runtime::ChannelNumber script_channel = 8;

// The shell's variables, kept for the whole run; empty at the start.
struct ShellState {
    Text raw_line;
    Text command_line;
    Text scratch_text;  // "get"
    Text source_name;   // "move", "duplicate", "copy"
    Text target_name;
    Text old_name;  // "rndir"
    Text new_name;
    bool running_script = false;  // a "do" script is being run line by line from channel 8
};

struct Shell {
    runtime::Runtime& runtime;
    ShellState state;
};

using CommandHandler = Flow (*)(Shell& shell, const Text& argument);

}  // namespace ondrel::shell
