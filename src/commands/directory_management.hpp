// The directory and file management commands: "files" lists the current directory, "del",
// "delete" and "erase" delete by pattern, "dir", "cd" and "exitdir" change the current
// directory, "curdir" shows it, and "rndir" renames a file. Each is a thin layer over a disk
// service; the services raise every error.
#pragma once

#include "runtime/text.hpp"
#include "shell/shell.hpp"

namespace ondrel::commands {

shell::Flow list_files(shell::Shell& shell, const runtime::Text& argument);
// "del", "delete" and "erase" alike; they differ only in their argument column.
shell::Flow delete_matching_files(shell::Shell& shell, const runtime::Text& argument);
// "dir" and "cd".
shell::Flow change_to_directory(shell::Shell& shell, const runtime::Text& argument);
shell::Flow exit_directory(shell::Shell& shell, const runtime::Text& argument);
shell::Flow show_current_directory(shell::Shell& shell, const runtime::Text& argument);
shell::Flow rename_named_file(shell::Shell& shell, const runtime::Text& argument);

}  // namespace ondrel::commands
