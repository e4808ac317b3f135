// The child before its exec shares the shell's memory: a signal that reaches it then must not
// run a handler of the shell there. A handler put in place after the signals to reset were
// read (so not among them) records where it ran; signals are sent to the child's process group
// for as long as launches go on, so that some reach children between their start and their
// session of their own. No handler may ever run in a child.
#include "platform/host/processes/child_start.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace ondrel::platform {
namespace {

pid_t test_process = 0;
std::atomic<int> ran_in_a_child{0};

void record(int) {
    if (::getpid() != test_process) {
        ran_in_a_child.fetch_add(1);
    }
}

// In a process of its own, in a process group of its own (so that the signals sent to the
// group reach no other program): 0 when no handler ran in a child, 1 when one did, 2 when a
// start failed.
int launch_under_signals(int launches) {
    test_process = ::getpid();
    if (::setpgid(0, 0) != 0) {
        return 2;
    }
    ChildRequest request;
    request.program = "/bin/true";
    request.directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    request.signals = signals_to_reset();  // read before the handler is put in place
    struct sigaction action {};
    action.sa_handler = record;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR2, &action, nullptr);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        while (!done) {
            ::kill(0, SIGUSR2);
        }
    });
    int failed = 0;
    for (int i = 0; i < launches; ++i) {
        DosResult<StartedChild> child = start_child(request);
        if (!child) {
            ++failed;
            continue;
        }
        int status = 0;
        ::waitpid(child->pid, &status, 0);
    }
    done = true;
    sender.join();
    if (ran_in_a_child.load() != 0) {
        return 1;
    }
    return failed == launches ? 2 : 0;
}

TEST(ChildStart, NoHandlerOfTheShellRunsInAChildBeforeItsExec) {
    const pid_t helper = ::fork();
    if (helper == 0) {
        ::_exit(launch_under_signals(400));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(helper, &status, 0), helper);
    ASSERT_TRUE(WIFEXITED(status)) << "the helper ended by signal " << WTERMSIG(status);
    EXPECT_NE(WEXITSTATUS(status), 1) << "a handler of the shell ran in a child";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace ondrel::platform
