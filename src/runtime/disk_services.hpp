// Disk operating system services beyond the channels: the directory listing with the free
// space, deleting by pattern, renaming, changing and reporting the current directory, the
// attribute query, and running the command interpreter. Each takes its texts as the shell
// cuts them (lower case) and raises every failure as a run-time error.
#pragma once

#include "runtime/runtime.hpp"
#include "runtime/text.hpp"

namespace ondrel::runtime {

void list_directory(Runtime& runtime, const CallSite& where = SourceLocation::current());
void delete_files(Runtime& runtime, const Text& pattern,
                  const CallSite& where = SourceLocation::current());
void rename_file(Runtime& runtime, const Text& old_name, const Text& new_name,
                 const CallSite& where = SourceLocation::current());
void change_directory(Runtime& runtime, const Text& path,
                      const CallSite& where = SourceLocation::current());
Text current_directory(Runtime& runtime, const Text& drive,
                       const CallSite& where = SourceLocation::current());
int file_attribute(Runtime& runtime, const Text& name, const CallSite& where = SourceLocation::current());

}  // namespace ondrel::runtime
