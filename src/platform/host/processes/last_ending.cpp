// The last ending of the processes below the shell. See last_ending.hpp.
#include "platform/host/processes/last_ending.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/processes/process_snapshot.hpp"

namespace ondrel::platform {

namespace {

// The same bounds as at the end of a launch (EndingBounds): the grace after the hang-up, the
// time the killed are given to be gone, and how often they are looked for again.
constexpr long hang_up_grace_ms = 250;
constexpr long kill_limit_ms = 1000;
constexpr int look_again_ms = 5;
// Without /proc a look finds one more generation of those being killed (handed to this process
// when their parent ended), and may take longer than the bounds: at least this many looks are
// made whatever the clock says.
constexpr int generations_looked_for = 8;

volatile sig_atomic_t ending_started = 0;

long now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Whether this process has a child at all, ended or not: when it has none, nothing is below.
bool has_children() {
    siginfo_t info{};
    return !(::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD);
}

void reap_ended_children() {
    int status = 0;
    while (::waitpid(-1, &status, WNOHANG) > 0) {
    }
}

void signal_running(const ProcessSnapshot& below, int signal_number) {
    for (std::size_t i = 0; i < below.count; ++i) {
        if (below.found[i].running()) {
            signal_if_same(below.found[i], signal_number);
        }
    }
}

// Reaps and looks again until nothing below runs (true) or the deadline has come (false).
// When nothing runs, every ended process below has been handed to this one: one more reaping
// takes them all.
bool gone_by(ProcessWalk walk, long deadline_ms, int kill_each_look) {
    int looks_left =
        walk == ProcessWalk::child_scan && kill_each_look != 0 ? generations_looked_for : 0;
    for (;;) {
        reap_ended_children();
        const ProcessSnapshot& below = snapshot_below(::getpid(), walk);
        if (below.running == 0) {
            reap_ended_children();
            return true;
        }
        if (kill_each_look != 0) {
            // Killed again each time they are looked for: one made since the last look is
            // killed too.
            signal_running(below, kill_each_look);
        }
        if (now_ms() >= deadline_ms && looks_left-- <= 0) {
            return false;
        }
        ::poll(nullptr, 0, look_again_ms);
    }
}

}  // namespace

void end_every_descendant_now() {
    if (ending_started != 0) {
        return;
    }
    ending_started = 1;
    const int saved_errno = errno;
    if (has_children()) {
        const ProcessWalk walk = snapshot_walk();
        const ProcessSnapshot& below = snapshot_below(::getpid(), walk);
        signal_running(below, SIGHUP);
        signal_running(below, SIGCONT);
        if (!gone_by(walk, now_ms() + hang_up_grace_ms, 0)) {
            signal_running(snapshot_below(::getpid(), walk), SIGKILL);
            gone_by(walk, now_ms() + kill_limit_ms, SIGKILL);
        }
    }
    errno = saved_errno;
}

}  // namespace ondrel::platform
