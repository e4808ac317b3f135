// Processes started in the background for the tests of process ending: started from a
// command of the POSIX shell in a directory, and told apart by the numbers they write into a
// file there (one a line).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "support/test_machine.hpp"

namespace ondrel::testing {

// Starts /bin/sh -c command in directory as a child of the test; its process number.
pid_t start_shell_command(const std::string& command, const TemporaryDirectory& directory);

// The numbers written into file, one a line (none when it does not exist).
std::vector<pid_t> pids_written(const TemporaryDirectory& directory,
                                const std::string& file = "pids");

// Waits until file holds count numbers.
std::vector<pid_t> wait_for_pids(const TemporaryDirectory& directory, std::size_t count,
                                 const std::string& file = "pids");

// Neither running nor left as a zombie (a zombie still answers signal 0).
bool process_gone(pid_t pid);

// Kills each (after a test that failed they may still run).
void kill_all(const std::vector<pid_t>& pids);

}  // namespace ondrel::testing
