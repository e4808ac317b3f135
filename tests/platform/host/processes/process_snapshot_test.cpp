// The snapshot of the processes below the test process, read without the heap: both walks find
// the same processes with their parents and start times (a zombie found, not running), and a
// process is signalled only while its number still names the process found.
#include "platform/host/processes/process_snapshot.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/background_processes.hpp"
#include "support/test_machine.hpp"

namespace ondrel::platform {
namespace {

using testing::kill_all;
using testing::start_shell_command;
using testing::TemporaryDirectory;

std::vector<pid_t> running_in(const ProcessSnapshot& snapshot) {
    std::vector<pid_t> pids;
    for (std::size_t i = 0; i < snapshot.count; ++i) {
        if (snapshot.found[i].running()) {
            pids.push_back(snapshot.found[i].pid);
        }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

TEST(ProcessSnapshot, BothWalksFindTheProcessesBelowWithTheirParentsAndStartTimes) {
    TemporaryDirectory directory;
    const testing::SampleTree tree = testing::start_sample_tree(directory);
    const std::vector<pid_t>& expected = tree.running;
    for (ProcessWalk walk : {ProcessWalk::children_lists, ProcessWalk::parent_scan}) {
        SCOPED_TRACE(walk == ProcessWalk::children_lists ? "children lists" : "parent scan");
        const ProcessSnapshot& snapshot = snapshot_below(::getpid(), walk);
        EXPECT_EQ(running_in(snapshot), expected);
        EXPECT_EQ(snapshot.running, expected.size());
        EXPECT_EQ(snapshot.count, expected.size() + 1) << "the zombie is found, not running";
        for (std::size_t i = 0; i < snapshot.count; ++i) {
            const ProcessStat& found = snapshot.found[i];
            ProcessStat again;
            ASSERT_TRUE(read_process_stat(found.pid, again));
            EXPECT_EQ(again.start_time, found.start_time);
            EXPECT_NE(found.start_time, 0U);
            const bool is_child = found.pid == tree.top || found.pid == tree.zombie;
            EXPECT_EQ(found.parent == ::getpid(), is_child) << "process " << found.pid;
        }
    }
    testing::end_sample_tree(tree);
}

// The child answers each SIGUSR1 with a byte on its pipe. Signals one sender sends one
// process are taken in order, and a kill before all others, so a SIGUSR1 sent after a wrong
// SIGKILL is never answered: the pipe then ends instead (no waiting on the clock).
int answer_fd = -1;
void answer(int) {
    const char byte = 'a';
    static_cast<void>(::write(answer_fd, &byte, 1));
}

TEST(ProcessSnapshot, AProcessIsSignalledOnlyUnderTheStartTimeFound) {
    int answers[2];
    ASSERT_EQ(::pipe(answers), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answers[0]);
        answer_fd = answers[1];
        ::signal(SIGUSR1, answer);
        answer(0);  // ready
        for (;;) {
            ::pause();
        }
    }
    ::close(answers[1]);
    char byte = 0;
    ASSERT_EQ(::read(answers[0], &byte, 1), 1);
    ProcessStat found;
    ASSERT_TRUE(read_process_stat(child, found));
    // The same number with another start time: another process that has been given it.
    ProcessStat other = found;
    other.start_time += 1;
    signal_if_same(other, SIGKILL);
    ::kill(child, SIGUSR1);
    EXPECT_EQ(::read(answers[0], &byte, 1), 1) << "a process of another start time was hit";
    signal_if_same(found, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ::close(answers[0]);
}

TEST(ProcessSnapshot, AStatLineIsReadPastANameHoldingBlanksAndBrackets) {
    TemporaryDirectory directory;
    const pid_t top =
        start_shell_command("cp /bin/sleep './a) 1 (b' && exec './a) 1 (b' 100", directory);
    const std::string comm = "/proc/" + std::to_string(top) + "/comm";
    std::string name;
    while (name != "a) 1 (b\n") {
        ::usleep(2000);
        std::ifstream in(comm);
        name.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(name.empty()) << "the program ended";
    }
    ProcessStat facts;
    ASSERT_TRUE(read_process_stat(top, facts));
    EXPECT_EQ(facts.pid, top);
    EXPECT_EQ(facts.parent, ::getpid());
    EXPECT_TRUE(facts.running());
    kill_all({top});
    int status = 0;
    ::waitpid(top, &status, 0);
    EXPECT_FALSE(read_process_stat(top, facts)) << "an ended, reaped process is no more";
}

}  // namespace
}  // namespace ondrel::platform
