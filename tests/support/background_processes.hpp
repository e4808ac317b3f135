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

// A script of the POSIX shell, to be sourced ("."), that leaves four processes running in the
// background, each writing its number into the file "pids" of the working directory: one in a
// session of its own, one ignoring SIGHUP, one under nohup, and one handed on by a double fork
// (its parent has ended).
extern const char* const leftover_jobs;
constexpr std::size_t leftover_job_count = 4;

// Starts /bin/sh -c command in directory as a child of the test; its process number.
pid_t start_shell_command(const std::string& command, const TemporaryDirectory& directory);

// The numbers written into file, one a line (none when it does not exist).
std::vector<pid_t> pids_written(const TemporaryDirectory& directory,
                                const std::string& file = "pids");

// Waits until file holds count numbers (at most half a minute: what it holds then).
std::vector<pid_t> wait_for_pids(const TemporaryDirectory& directory, std::size_t count,
                                 const std::string& file = "pids");

// Neither running nor left as a zombie (a zombie still answers signal 0).
bool process_gone(pid_t pid);

// Ended: gone, or left as a zombie (where its parent has gone and nothing reaps orphans).
bool process_ended(pid_t pid);

// Below the test process: an ended child not reaped (a zombie), and a tree two deep, one
// branch in a session of its own, all running.
struct SampleTree {
    pid_t zombie = -1;
    pid_t top = -1;
    std::vector<pid_t> running;  // sorted, top among them
};
SampleTree start_sample_tree(const TemporaryDirectory& directory);
// Kills the tree and reaps the test's children in it.
void end_sample_tree(const SampleTree& tree);

// Kills each (after a test that failed they may still run).
void kill_all(const std::vector<pid_t>& pids);

}  // namespace ondrel::testing
