// Walking, signalling and reaping the processes below the shell. See descendants.hpp.
#include "platform/host/processes/descendants.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/host/processes/process_calls.hpp"
#include "platform/host/processes/process_snapshot.hpp"

namespace ondrel::platform {

namespace {

using Clock = std::chrono::steady_clock;

// How often the processes being ended are looked for again.
constexpr int look_again_ms = 5;
// Without /proc a look finds one more generation of those being killed (handed to this process
// when their parent ended), and may take longer than the bounds: at least this many looks are
// made whatever the clock says.
constexpr int generations_looked_for = 8;

// What /proc tells of one process: its parent, its state letter, and its start time, which
// together with its number names it for good.
using ProcessFacts = ProcessStat;

// A /proc file read whole (they are made as they are read, and are short).
std::optional<std::string> read_proc_file(const char* path) {
    Descriptor fd(retry_interrupted([&] { return ::open(path, O_RDONLY | O_CLOEXEC); }));
    if (!fd.valid()) {
        return std::nullopt;
    }
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        ssize_t got =
            retry_interrupted([&] { return ::read(fd.get(), buffer.data(), buffer.size()); });
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            return text;
        }
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

template <typename Number>
Number number_of(std::string_view text) {
    Number value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::optional<ProcessFacts> read_facts(pid_t pid) {
    ProcessFacts facts;
    return read_process_stat(pid, facts) ? std::optional<ProcessFacts>(facts) : std::nullopt;
}

// The numbers named in a directory of /proc (processes, or one process's threads).
std::vector<pid_t> numbered_entries(const char* path) {
    std::vector<pid_t> numbers;
    DIR* directory = ::opendir(path);
    if (directory == nullptr) {
        return numbers;
    }
    while (const dirent* entry = ::readdir(directory)) {
        std::string_view name(entry->d_name);
        if (!name.empty() &&
            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            numbers.push_back(number_of<pid_t>(name));
        }
    }
    ::closedir(directory);
    return numbers;
}

// The children of pid as its threads list them (a child belongs to the thread that made it,
// and an orphan handed over to any of them).
std::vector<pid_t> listed_children(pid_t pid) {
    std::vector<pid_t> children;
    const std::string task = "/proc/" + std::to_string(pid) + "/task";
    for (pid_t thread : numbered_entries(task.c_str())) {
        const std::string path = task + "/" + std::to_string(thread) + "/children";
        std::optional<std::string> text = read_proc_file(path.c_str());
        std::string_view rest = text ? std::string_view(*text) : std::string_view{};
        while (!rest.empty()) {
            std::size_t blank = rest.find(' ');
            if (blank != 0) {
                children.push_back(number_of<pid_t>(rest.substr(0, blank)));
            }
            rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
        }
    }
    return children;
}

ProcessWalk available_walk() {
    // Fixed for the life of the process: whether the kernel keeps the lists of children.
    static const ProcessWalk walk = snapshot_walk();
    return walk;
}

// The parent-child links below one process, as one walk sees them.
class ProcessTree {
  public:
    explicit ProcessTree(ProcessWalk walk) : walk_(walk) {
        if (walk_ == ProcessWalk::parent_scan) {
            for (pid_t pid : numbered_entries("/proc")) {
                if (std::optional<ProcessFacts> facts = read_facts(pid)) {
                    everyone_.push_back(*facts);
                }
            }
        }
    }

    std::vector<pid_t> children_of(pid_t pid) const {
        if (walk_ == ProcessWalk::children_lists) {
            return listed_children(pid);
        }
        std::vector<pid_t> children;
        for (const ProcessFacts& facts : everyone_) {
            if (facts.parent == pid) {
                children.push_back(facts.pid);
            }
        }
        return children;
    }

  private:
    ProcessWalk walk_;
    std::vector<ProcessFacts> everyone_;
};

struct Found {
    std::vector<ProcessFacts> running;  // to be signalled
    std::vector<pid_t> children;        // the root's own, running or ended, to be reaped
};

// Without /proc: this process's own children outside `kept`.
Found own_children_but(const std::vector<pid_t>& kept) {
    Found found;
    const ProcessSnapshot& children = scan_own_children();
    for (std::size_t i = 0; i < children.count; ++i) {
        const ProcessFacts& child = children.found[i];
        if (!std::binary_search(kept.begin(), kept.end(), child.pid)) {
            found.children.push_back(child.pid);
            if (child.running()) {
                found.running.push_back(child);
            }
        }
    }
    return found;
}

// Every process below root outside the subtrees of `kept` (sorted).
Found find_below(pid_t root, const std::vector<pid_t>& kept, ProcessWalk walk) {
    if (walk == ProcessWalk::child_scan) {
        return root == ::getpid() ? own_children_but(kept) : Found{};
    }
    ProcessTree tree(walk);
    Found found;
    for (pid_t child : tree.children_of(root)) {
        if (!std::binary_search(kept.begin(), kept.end(), child)) {
            found.children.push_back(child);
        }
    }
    std::vector<pid_t> to_visit = found.children;
    std::set<pid_t> visited;  // a process handed on during the walk may be listed twice
    while (!to_visit.empty()) {
        const pid_t pid = to_visit.back();
        to_visit.pop_back();
        if (!visited.insert(pid).second) {
            continue;
        }
        std::optional<ProcessFacts> facts = read_facts(pid);
        if (!facts || !facts->running()) {
            continue;
        }
        found.running.push_back(*facts);
        for (pid_t child : tree.children_of(pid)) {
            to_visit.push_back(child);
        }
    }
    return found;
}

void reap(const std::vector<pid_t>& children) {
    for (pid_t child : children) {
        int status = 0;
        retry_interrupted([&] { return ::waitpid(child, &status, WNOHANG); });
    }
}

// Reaps and looks again until nothing is left (true) or the deadline has come (false);
// found then holds what is left.
bool gone_by(const std::vector<pid_t>& kept, ProcessWalk walk, Found& found,
             Clock::time_point deadline) {
    for (;;) {
        reap(found.children);
        found = find_below(::getpid(), kept, walk);
        if (found.children.empty() && found.running.empty()) {
            return true;
        }
        const auto now = Clock::now();
        if (now >= deadline) {
            return false;
        }
        if (!found.running.empty()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            ::poll(nullptr, 0, static_cast<int>(std::min<long>(look_again_ms, left.count() + 1)));
        }
    }
}

bool has_new_children(const std::vector<pid_t>& earlier) {
    for (pid_t child : current_children()) {
        if (!std::binary_search(earlier.begin(), earlier.end(), child)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void become_child_subreaper() {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

std::vector<pid_t> current_children() {
    siginfo_t info{};
    if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD) {
        return {};
    }
    std::vector<pid_t> children;
    if (available_walk() == ProcessWalk::child_scan) {
        children = own_children_but({}).children;
    } else {
        children = ProcessTree(available_walk()).children_of(::getpid());
    }
    std::sort(children.begin(), children.end());
    children.erase(std::unique(children.begin(), children.end()), children.end());
    return children;
}

void end_processes_since(const std::vector<pid_t>& earlier, EndingBounds bounds) {
    if (!has_new_children(earlier)) {
        return;  // nothing the command started is left
    }
    const ProcessWalk walk = available_walk();
    Found found = find_below(::getpid(), earlier, walk);
    for (const ProcessFacts& process : found.running) {
        signal_if_same(process, SIGHUP);
        signal_if_same(process, SIGCONT);
    }
    if (gone_by(earlier, walk, found, Clock::now() + bounds.hang_up_grace)) {
        return;
    }
    const auto kill_deadline = Clock::now() + bounds.kill_limit;
    int looks_left = walk == ProcessWalk::child_scan ? generations_looked_for : 0;
    do {
        // Killed again each time they are looked for: one made since the last look is
        // killed too.
        for (const ProcessFacts& process : found.running) {
            signal_if_same(process, SIGKILL);
        }
    } while (!gone_by(earlier, walk, found,
                      std::min(kill_deadline,
                               Clock::now() + std::chrono::milliseconds(look_again_ms))) &&
             (Clock::now() < kill_deadline || looks_left-- > 0));
}

std::optional<int> wait_for_child(pid_t child, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    Descriptor end_watch(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
    for (;;) {
        int status = 0;
        pid_t done = retry_interrupted([&] { return ::waitpid(child, &status, WNOHANG); });
        if (done == child) {
            return status;
        }
        if (done < 0) {
            return std::nullopt;  // not a child of this process (any more)
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        // The pidfd tells of the end at once; without one the child is looked at again soon.
        pollfd end{end_watch.get(), POLLIN, 0};
        ::poll(end_watch.valid() ? &end : nullptr, end_watch.valid() ? 1 : 0,
               static_cast<int>(end_watch.valid() ? left.count()
                                                  : std::min<long>(look_again_ms, left.count())));
    }
}

std::vector<pid_t> running_descendants(pid_t root, ProcessWalk walk) {
    std::vector<pid_t> pids;
    for (const ProcessFacts& facts : find_below(root, {}, walk).running) {
        pids.push_back(facts.pid);
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

}  // namespace ondrel::platform
