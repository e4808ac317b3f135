// The processes below this one as /proc shows them at one moment, read without the heap, the
// C library's buffered input or any lock, so that a signal handler may take it.
//
// The memory is one static block made when the program is loaded: a table of the processes
// found and, for a kernel without the lists of children, a table of every process. One
// snapshot is taken at a time; the program takes one only on its way out, from the handler of
// the signal that ends it (the other handlers are held off meanwhile).
//
// Each process found is named by its number and its start time, both read from its
// /proc/PID/stat together with the parent it names, which must be the process it was found
// below, read again after it with the start time found: so no number the system gave to
// another process during the walk is taken for a process below. A process is signalled only
// through a pidfd opened on the number and after the start time has been read again, so that
// a number given to another process since the walk is never signalled.
#pragma once

#include <sys/types.h>

#include <cstddef>

#include "platform/host/processes/descendants.hpp"

namespace ondrel::platform {

// One process as its /proc/PID/stat names it.
struct ProcessStat {
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';
    unsigned long long start_time = 0;  // clock ticks since boot
    // Found by asking its number, without /proc: a child of this process, which keeps its
    // number for as long as this process has not reaped it.
    bool own_child = false;

    // A zombie has ended; its children have already been handed on.
    bool running() const { return state != 'Z' && state != 'X' && state != 'x'; }
};

// Reads /proc/PID/stat into facts; false when there is no such process.
bool read_process_stat(pid_t pid, ProcessStat& facts);

// The processes below root at one moment. Those past the table's room are not seen.
struct ProcessSnapshot {
    static constexpr std::size_t room = 4096;
    ProcessStat found[room];
    std::size_t count = 0;
    std::size_t running = 0;
};

// The walk the kernel allows: the lists of children where it keeps them, the child scan where
// there is no /proc.
ProcessWalk snapshot_walk();

// Walks down from root the given way into the static snapshot and returns it.
const ProcessSnapshot& snapshot_below(pid_t root, ProcessWalk walk);

// Sends the signal to the process, if its number still names the process found.
void signal_if_same(const ProcessStat& found, int signal_number);

// Without /proc: this process's children (running or ended, not yet reaped) into the
// snapshot, found by asking every process number the kernel may give.
const ProcessSnapshot& scan_own_children();

}  // namespace ondrel::platform
