// The processes below the test process: found by both walks (a zombie is not running), and
// ended, hung up first and killed when they ignore it, with what was there before left alone.
#include "platform/host/processes/descendants.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "support/background_processes.hpp"
#include "support/test_machine.hpp"

namespace ondrel::platform {
namespace {

using testing::kill_all;
using testing::process_gone;
using testing::start_shell_command;
using testing::TemporaryDirectory;
using testing::wait_for_pids;

TEST(Descendants, BothWalksFindTheRunningProcessesBelow) {
    // An ended child that is not reaped stays as a zombie: it is not running.
    TemporaryDirectory directory;
    const testing::SampleTree tree = testing::start_sample_tree(directory);
    for (ProcessWalk walk : {ProcessWalk::children_lists, ProcessWalk::parent_scan}) {
        SCOPED_TRACE(walk == ProcessWalk::children_lists ? "children lists" : "parent scan");
        EXPECT_EQ(running_descendants(::getpid(), walk), tree.running);
    }
    testing::end_sample_tree(tree);
}

TEST(Descendants, NewProcessesEndHungUpOrKilledAndReapedEarlierOnesStay) {
    become_child_subreaper();  // as the shell is
    TemporaryDirectory kept_directory;
    const pid_t kept = start_shell_command("sleep 100 & echo $! > pids; wait", kept_directory);
    const pid_t kept_child = wait_for_pids(kept_directory, 1)[0];
    const std::vector<pid_t> earlier = current_children();
    ASSERT_EQ(earlier, std::vector<pid_t>{kept});

    TemporaryDirectory directory;
    const pid_t hung_up = start_shell_command("sleep 100 & echo $! >> pids; wait", directory);
    const pid_t deaf = start_shell_command(
        "trap '' HUP; setsid sh -c 'sleep 100 & echo $! >> pids; wait' & echo $! >> pids; "
        "wait",
        directory);
    std::vector<pid_t> started = wait_for_pids(directory, 3);
    started.push_back(hung_up);
    started.push_back(deaf);
    end_processes_since(earlier, {.hang_up_grace = std::chrono::milliseconds(50),
                                  .kill_limit = std::chrono::milliseconds(1000)});
    for (pid_t pid : started) {
        EXPECT_TRUE(process_gone(pid)) << "process " << pid << " is still there";
    }
    EXPECT_FALSE(process_gone(kept));
    EXPECT_FALSE(process_gone(kept_child));
    EXPECT_EQ(current_children(), earlier);
    kill_all(started);
    kill_all({kept, kept_child});
    int status = 0;
    ::waitpid(kept, &status, 0);
}

}  // namespace
}  // namespace ondrel::platform
