// The text file commands: "list"/"view" show a file line by line with a busy pause per line,
// "print" copies a file to the file "LPTR:", "move" copies a file into a directory under its
// own name, "duplicate" and "copy" copy a file to a new name with their messages. All of them
// go through fixed channels and close what they open before they return.
#pragma once

#include "runtime/text.hpp"
#include "shell/shell.hpp"

namespace ondrel::commands {

shell::Flow list_file(shell::Shell& shell, const runtime::Text& argument);
shell::Flow print_file(shell::Shell& shell, const runtime::Text& argument);
shell::Flow move_file(shell::Shell& shell, const runtime::Text& argument);
shell::Flow duplicate_file(shell::Shell& shell, const runtime::Text& argument);
shell::Flow copy_file(shell::Shell& shell, const runtime::Text& argument);

// The places of a command's split of its argument.
struct SplitPlaces {
    runtime::CallSite finding_blank;
    runtime::CallSite source_name;
    runtime::CallSite target_name;
};

// Splits an argument at its first space into the shell's source_name and target_name; false
// when it holds no space. Without a space the whole argument is the source and the target is
// empty, so no earlier command's names are ever reused.
bool split_source_target(shell::ShellState& state, const runtime::Text& argument,
                         const SplitPlaces& places);

// Counts a single-precision counter from 1 up to count, doing nothing else.
void busy_pause(float count);

}  // namespace ondrel::commands
