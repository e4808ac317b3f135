// Reading the processes below this one without the heap. See process_snapshot.hpp.
//
// Only system calls are made here (open, read, getdents64, close, pidfd_open,
// pidfd_send_signal, kill), each async-signal-safe, into buffers of fixed size.
#include "platform/host/processes/process_snapshot.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace ondrel::platform {

namespace {

// A path built in place: "/proc/" and numbers, no formatting of the C library.
class ProcPath {
  public:
    ProcPath& text(const char* part) {
        while (*part != '\0' && length_ + 1 < sizeof text_) {
            text_[length_++] = *part++;
        }
        text_[length_] = '\0';
        return *this;
    }
    ProcPath& number(unsigned long value) {
        char digits[24];
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0 && length_ + 1 < sizeof text_) {
            text_[length_++] = digits[--count];
        }
        text_[length_] = '\0';
        return *this;
    }
    const char* c_str() const { return text_; }

  private:
    char text_[64] = {};
    std::size_t length_ = 0;
};

int open_read_only(const char* path, int extra_flags = 0) {
    int fd = -1;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | extra_flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t read_some(int fd, char* buffer, std::size_t size) {
    ssize_t got = -1;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// Calls each(number) for every entry of the directory whose name is a number.
template <typename Each>
void for_each_numbered_entry(const char* path, Each each) {
    int fd = open_read_only(path, O_DIRECTORY);
    if (fd < 0) {
        return;
    }
    alignas(8) char buffer[8192];
    for (;;) {
        long got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        // Each record: inode (8), offset (8), record length (2), type (1), the name.
        for (long at = 0; at < got;) {
            std::uint16_t record_length = 0;
            std::memcpy(&record_length, buffer + at + 16, sizeof record_length);
            const char* name = buffer + at + 19;
            unsigned long value = 0;
            bool numeric = *name != '\0';
            for (const char* c = name; *c != '\0' && numeric; ++c) {
                numeric = *c >= '0' && *c <= '9';
                value = value * 10 + static_cast<unsigned long>(*c - '0');
            }
            if (numeric) {
                each(static_cast<pid_t>(value));
            }
            at += record_length;
        }
    }
    ::close(fd);
}

// Calls each(number) for every number in the file, the numbers parted by blanks.
template <typename Each>
void for_each_number_in(const char* path, Each each) {
    int fd = open_read_only(path);
    if (fd < 0) {
        return;
    }
    char buffer[1024];
    unsigned long value = 0;
    bool in_number = false;
    for (ssize_t got = 0; (got = read_some(fd, buffer, sizeof buffer)) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] >= '0' && buffer[i] <= '9') {
                value = value * 10 + static_cast<unsigned long>(buffer[i] - '0');
                in_number = true;
            } else if (in_number) {
                each(static_cast<pid_t>(value));
                value = 0;
                in_number = false;
            }
        }
    }
    if (in_number) {
        each(static_cast<pid_t>(value));
    }
    ::close(fd);
}

// The fields of a stat line after the command name, from the state (field 3) on.
bool parse_stat_fields(const char* text, const char* end, ProcessStat& facts) {
    constexpr int parent_field = 4;
    constexpr int start_time_field = 22;
    if (text >= end) {
        return false;
    }
    facts.state = *text;
    int field = 3;
    unsigned long long value = 0;
    for (const char* c = text; c <= end; ++c) {
        if (c == end || *c == ' ') {
            if (field == parent_field) {
                facts.parent = static_cast<pid_t>(value);
            } else if (field == start_time_field) {
                facts.start_time = value;
                return true;
            }
            ++field;
            value = 0;
        } else if (*c >= '0' && *c <= '9') {
            value = value * 10 + static_cast<unsigned long long>(*c - '0');
        }
    }
    return false;
}

// Every process on the system, for a kernel without the lists of children.
struct EveryProcess {
    static constexpr std::size_t room = 32768;
    ProcessStat all[room];
    bool taken[room];
    std::size_t count = 0;
};

ProcessSnapshot snapshot;

// Built at its first use: its entries start with a state, so a table made at start-up would
// write every page of it in every run, though only the scan on an older kernel reads it.
EveryProcess& every_process() {
    static EveryProcess table;
    return table;
}

const ProcessStat* found_entry(pid_t pid) {
    for (std::size_t i = 0; i < snapshot.count; ++i) {
        if (snapshot.found[i].pid == pid) {
            return &snapshot.found[i];
        }
    }
    return nullptr;
}

// Takes the process, read after its parent was found, if its parent is still the process
// found under that number: then it was that process's child when it was read (a number
// that changed hands in between would show another start time), not the child of another
// process given the number meanwhile.
void add_if_child(pid_t root, const ProcessStat& facts) {
    if (snapshot.count >= ProcessSnapshot::room || found_entry(facts.pid) != nullptr) {
        return;
    }
    if (facts.parent != root) {
        const ProcessStat* parent = found_entry(facts.parent);
        ProcessStat now;
        if (parent == nullptr || !read_process_stat(parent->pid, now) ||
            now.start_time != parent->start_time) {
            return;
        }
    }
    snapshot.found[snapshot.count++] = facts;
    snapshot.running += facts.running() ? 1 : 0;
}

// Down the lists of children: each child's stat must name the parent it was listed under.
void walk_children_lists(pid_t root) {
    auto children_of = [root](pid_t parent) {
        ProcPath task;
        task.text("/proc/").number(static_cast<unsigned long>(parent)).text("/task");
        for_each_numbered_entry(task.c_str(), [&](pid_t thread) {
            ProcPath list = task;
            list.text("/").number(static_cast<unsigned long>(thread)).text("/children");
            for_each_number_in(list.c_str(), [&](pid_t child) {
                ProcessStat facts;
                if (read_process_stat(child, facts) && facts.parent == parent) {
                    add_if_child(root, facts);
                }
            });
        });
    };
    children_of(root);
    for (std::size_t i = 0; i < snapshot.count; ++i) {
        if (snapshot.found[i].running()) {
            children_of(snapshot.found[i].pid);
        }
    }
}

// Every process read, then those whose parent is root or one found, until no more are found.
void walk_parent_scan(pid_t root) {
    EveryProcess& everyone = every_process();
    everyone.count = 0;
    for_each_numbered_entry("/proc", [&everyone](pid_t pid) {
        if (everyone.count < EveryProcess::room &&
            read_process_stat(pid, everyone.all[everyone.count])) {
            everyone.taken[everyone.count++] = false;
        }
    });
    for (bool more = true; more;) {
        more = false;
        for (std::size_t i = 0; i < everyone.count; ++i) {
            const ProcessStat& seen = everyone.all[i];
            if (everyone.taken[i] || (seen.parent != root && found_entry(seen.parent) == nullptr)) {
                continue;
            }
            // Read again, after its parent was found: the scan may have read it first.
            everyone.taken[i] = true;
            more = true;
            ProcessStat facts;
            if (read_process_stat(seen.pid, facts) && facts.parent == seen.parent &&
                facts.start_time == seen.start_time) {
                add_if_child(root, facts);
            }
        }
    }
}

// The highest process number a kernel gives (PID_MAX_LIMIT on 64-bit systems); without /proc
// the configured limit cannot be read.
constexpr pid_t highest_pid = 4 * 1024 * 1024;

// The number the kernel gave last, learned by making a process that ends at once (and reaping
// it); 0 when none could be made. The probe is a copy of this process made by the kernel's own
// call, not one sharing its memory: nothing of the C library's (or a sanitizer's) runs in it.
pid_t newest_pid() {
    const long probe = ::syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, 0);
    if (probe == 0) {
        ::syscall(SYS_exit, 0);
    }
    if (probe < 0) {
        return 0;
    }
    int status = 0;
    while (::waitpid(static_cast<pid_t>(probe), &status, 0) < 0 && errno == EINTR) {
    }
    return static_cast<pid_t>(probe);
}

// Whether pid names a child of this process, and whether it still runs: waitid answers ECHILD
// for any other number, and leaves an ended child to be reaped.
bool own_child_state(pid_t pid, bool& running) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        return false;
    }
    running = info.si_pid == 0;
    return true;
}

}  // namespace

const ProcessSnapshot& scan_own_children() {
    snapshot.count = 0;
    snapshot.running = 0;
    // The kernel gives numbers in turn, starting again at the bottom past its limit: every
    // child of this process got its number after this process and before the probe's, so
    // unless the numbers went round in between only those are asked.
    const pid_t self = ::getpid();
    const pid_t newest = newest_pid();
    const bool in_turn = newest > self;
    const pid_t first = in_turn ? self + 1 : 2;
    const pid_t last = in_turn ? newest : highest_pid;
    for (pid_t pid = first; pid <= last && snapshot.count < ProcessSnapshot::room; ++pid) {
        bool running = false;
        if (own_child_state(pid, running)) {
            ProcessStat& facts = snapshot.found[snapshot.count++];
            facts = ProcessStat{};
            facts.pid = pid;
            facts.parent = ::getpid();
            facts.state = running ? 'R' : 'Z';
            facts.own_child = true;
            snapshot.running += running ? 1 : 0;
        }
    }
    return snapshot;
}

bool read_process_stat(pid_t pid, ProcessStat& facts) {
    ProcPath path;
    path.text("/proc/").number(static_cast<unsigned long>(pid)).text("/stat");
    int fd = open_read_only(path.c_str());
    if (fd < 0) {
        return false;
    }
    char text[1024];
    std::size_t length = 0;
    for (ssize_t got = 0;
         length < sizeof text && (got = read_some(fd, text + length, sizeof text - length)) > 0;) {
        length += static_cast<std::size_t>(got);
    }
    ::close(fd);
    // The command name in brackets may hold blanks and brackets of its own: the fields that
    // follow it start after the last ")".
    const char* name_end = nullptr;
    for (std::size_t i = 0; i < length; ++i) {
        name_end = text[i] == ')' ? text + i : name_end;
    }
    if (name_end == nullptr || name_end + 2 >= text + length) {
        return false;
    }
    facts.pid = pid;
    return parse_stat_fields(name_end + 2, text + length, facts);
}

ProcessWalk snapshot_walk() {
    if (::access("/proc/thread-self/children", R_OK) == 0) {
        return ProcessWalk::children_lists;
    }
    return ::access("/proc/self/stat", R_OK) == 0 ? ProcessWalk::parent_scan
                                                  : ProcessWalk::child_scan;
}

const ProcessSnapshot& snapshot_below(pid_t root, ProcessWalk walk) {
    snapshot.count = 0;
    snapshot.running = 0;
    if (walk == ProcessWalk::child_scan) {
        // Only this process's own children can be found so.
        return root == ::getpid() ? scan_own_children() : snapshot;
    }
    if (walk == ProcessWalk::children_lists) {
        walk_children_lists(root);
    } else {
        walk_parent_scan(root);
    }
    return snapshot;
}

void signal_if_same(const ProcessStat& found, int signal_number) {
    if (found.own_child) {
        // An unreaped child keeps its number: while it is still this process's child, the
        // number names it.
        bool running = false;
        if (own_child_state(found.pid, running) && running) {
            ::kill(found.pid, signal_number);
        }
        return;
    }
    int handle = static_cast<int>(::syscall(SYS_pidfd_open, found.pid, 0));
    if (handle < 0 && errno == ESRCH) {
        return;
    }
    // Once the pidfd is open it names one process for good: if the number still shows the
    // start time found, the pidfd names the process found.
    ProcessStat now;
    if (read_process_stat(found.pid, now) && now.start_time == found.start_time) {
        if (handle >= 0) {
            ::syscall(SYS_pidfd_send_signal, handle, signal_number, nullptr, 0);
        } else {
            // No pidfd (an old kernel, no descriptor left): the small window between the
            // check and the kill is taken.
            ::kill(found.pid, signal_number);
        }
    }
    if (handle >= 0) {
        ::close(handle);
    }
}

}  // namespace ondrel::platform
