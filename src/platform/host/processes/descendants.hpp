// The processes below the shell, and how they are ended when the command that started them
// has ended.
//
// The shell is the reaper of its children's descendants (PR_SET_CHILD_SUBREAPER): a process
// whose parent ends is handed to the shell instead of to init, so whatever a command started
// stays below the shell, whether it left the command's process group or session (setsid, a
// job of an interpreter with job control, a daemon that forked twice). The processes below
// are found by walking /proc from the shell: each thread's list of children
// (/proc/PID/task/TID/children), or, on a kernel built without those lists, the parent named
// in every process's /proc/PID/stat.
//
// A process found is named by its number and its start time, and is signalled through a
// pidfd opened on it after the start time has been checked again, so that a number the system
// has meanwhile given to another process is never signalled.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <vector>

namespace ondrel::platform {

// Makes this process the reaper of the orphans below it. Harmless when it already is.
void become_child_subreaper();

// The children this process has now (ended ones not yet reaped among them), sorted. Empty at
// the cost of one system call when there are none.
std::vector<pid_t> current_children();

// How long the processes being ended are given.
struct EndingBounds {
    std::chrono::milliseconds hang_up_grace{250};  // after the hang-up, before the kill
    std::chrono::milliseconds kill_limit{1000};    // after the kill, for them to be gone
};

// Ends every process below this one except those below one of `earlier` (the children it had
// before the command started, left alone with all their descendants): each is hung up
// (SIGHUP, then SIGCONT so that a stopped one acts on it), those still running after the
// grace are killed (SIGKILL), and the ones handed to this process are reaped, so none is left
// as a zombie. Returns when none is left, or after the bounds (a process this one may not
// signal, such as a set-user-ID program's, is left as it is). `earlier` is sorted.
void end_processes_since(const std::vector<pid_t>& earlier, EndingBounds bounds = {});

// Waits at most limit for the child to end and reaps it: its wait status, or nothing when it
// is still running.
std::optional<int> wait_for_child(pid_t child, std::chrono::milliseconds limit);

// How the processes below are found; tests name each, the shell takes the first available.
// Without /proc (a build chroot, a sandbox) only this process's own children can be found: by
// asking each process number whether it names one (child_scan). Those of a child still running
// are found once it has been ended and they have been handed to this process, so the ending
// looks again until none is left, however long each look takes.
enum class ProcessWalk : unsigned char { children_lists, parent_scan, child_scan };

// Every running process below `root` (a zombie is not running), found the given way.
std::vector<pid_t> running_descendants(pid_t root, ProcessWalk walk);

}  // namespace ondrel::platform
