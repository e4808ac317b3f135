// Moving a host entry to a new name that must not exist, never replacing anything, between
// two directories held open, even where they lie on two host file systems.
#pragma once

#include <string>

namespace ondrel::platform {

// 0, or the errno of the failure. A regular file moved to another host file system is copied
// and the original removed once the copy is complete; a symbolic link is made again there with
// the same target, then the old one removed; a directory, FIFO, socket or device node cannot
// move there (EACCES) and is never opened.
int rename_no_replace(int from_directory, const std::string& from_name, int to_directory,
                      const std::string& to_name, bool is_directory);

}  // namespace ondrel::platform
