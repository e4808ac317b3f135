// Key to echo: how long after a key reaches the terminal its echo comes back, the program on a
// pseudo-terminal of 80 x 25 at its prompt against bash (no start files, readline on) at its
// prompt on another, the same key typed into each in turns, each echo rubbed out again before
// the next. Both are started once and pinned with this program to the processors it reports;
// the time runs from the write of the key to the read that holds its echo. Goal: the median
// at most 1.2x bash's (and the per-round ratios alike). Usage: key_echo_bench ONDREL_BINARY
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "side_by_side.hpp"

namespace {

using namespace ondrel::bench;
using Clock = std::chrono::steady_clock;

constexpr double goal_ratio = 1.2;
constexpr int rounds = 200;
constexpr int warmup = 20;

struct Terminal {
    pid_t child = -1;
    int master = -1;
};

Terminal start_on_pty(const std::vector<std::string>& command, const std::string& directory) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    Terminal terminal;
    terminal.child = ::forkpty(&terminal.master, nullptr, nullptr, &size);
    if (terminal.child == 0) {
        if (::chdir(directory.c_str()) != 0) {
            ::_exit(127);
        }
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("PS1", "> ", 1);
        ::setenv("INPUTRC", "/dev/null", 1);
        std::vector<char*> argv;
        for (const std::string& word : command) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return terminal;
}

// Reads what the terminal sends until it has been quiet for quiet_ms; false at its end.
bool drain(int fd, int quiet_ms, std::string* into = nullptr) {
    for (;;) {
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, quiet_ms) <= 0) {
            return true;
        }
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        if (into != nullptr) {
            into->append(buffer, static_cast<std::size_t>(got));
        }
    }
}

// Seconds from typing key to the read that holds it; negative when no echo came in a second.
double echo_seconds(int fd, char key) {
    const Clock::time_point typed = Clock::now();
    if (::write(fd, &key, 1) != 1) {
        return -1;
    }
    for (;;) {
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, 1000) <= 0) {
            return -1;
        }
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) {
            return -1;
        }
        if (std::string_view(buffer, static_cast<std::size_t>(got)).find(key) !=
            std::string_view::npos) {
            return std::chrono::duration<double>(Clock::now() - typed).count();
        }
    }
}

// One round on one side: the key, its echo timed, then rubbed out and the terminal quiet.
bool one_round(const Terminal& terminal, std::vector<double>& seconds, bool kept) {
    const double took = echo_seconds(terminal.master, 'x');
    if (took < 0) {
        return false;
    }
    if (kept) {
        seconds.push_back(took);
    }
    const char rub_out = '\x7f';
    return ::write(terminal.master, &rub_out, 1) == 1 && drain(terminal.master, 20);
}

void stop(Terminal& terminal) {
    if (terminal.child > 0) {
        ::kill(terminal.child, SIGKILL);  // our own child, by its id
        ::waitpid(terminal.child, nullptr, 0);
    }
    if (terminal.master >= 0) {
        ::close(terminal.master);
    }
}

bool measure(const std::string& binary, const std::string& work, const Processors& processors) {
    cpu_set_t before;
    ::sched_getaffinity(0, sizeof before, &before);
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int id : processors.ids) {
        CPU_SET(id, &set);
    }
    if (processors.ids.empty() || ::sched_setaffinity(0, sizeof set, &set) != 0) {
        std::printf("key echo: cannot pin to %s\n", processors.text().c_str());
        return false;
    }
    Terminal ours = start_on_pty({binary}, work);
    Terminal bash = start_on_pty({"bash", "--norc", "--noprofile", "-i"}, work);
    std::string prompt;
    bool ok = ours.child > 0 && bash.child > 0 && drain(ours.master, 300, &prompt) &&
              prompt.find('>') != std::string::npos && drain(bash.master, 300);
    std::vector<double> ours_seconds;
    std::vector<double> bash_seconds;
    for (int round = 0; ok && round < warmup + rounds; ++round) {
        const bool kept = round >= warmup;
        // The order changes every round, so that neither side always follows the other.
        if (round % 2 == 0) {
            ok = one_round(ours, ours_seconds, kept) && one_round(bash, bash_seconds, kept);
        } else {
            ok = one_round(bash, bash_seconds, kept) && one_round(ours, ours_seconds, kept);
        }
    }
    stop(ours);
    stop(bash);
    ::sched_setaffinity(0, sizeof before, &before);
    if (!ok) {
        std::printf("key echo: no prompt or no echo seen\n");
        return false;
    }
    std::vector<double> per_round;
    for (std::size_t i = 0; i < ours_seconds.size(); ++i) {
        per_round.push_back(ours_seconds[i] / bash_seconds[i]);
    }
    const Spread a = spread_of(ours_seconds);
    const Spread b = spread_of(bash_seconds);
    const Spread ratios = spread_of(per_round);
    const double ratio = a.median / b.median;
    const bool met = judged(ratio, ratios) <= goal_ratio;
    std::printf(
        "key to echo on a pseudo-terminal against bash, %s:\n  ondrel %s\n  bash   %s\n"
        "  ratio of medians %.2fx; per round %.2fx (quartiles %.2f-%.2f); goal <= %.2fx: %s\n",
        processors.text().c_str(), time_text(a, ours_seconds.size()).c_str(),
        time_text(b, bash_seconds.size()).c_str(), ratio, ratios.median, ratios.lower, ratios.upper,
        goal_ratio, met ? "met" : "MISSED");
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: key_echo_bench ONDREL_BINARY\n");
        return 2;
    }
    const std::string binary = std::filesystem::absolute(argv[1]).string();
    const std::string work = make_work_directory("echo");
    bool met = true;
    for (int count : {1, 2}) {
        met = measure(binary, work, choose_processors(count)) && met;
    }
    remove_tree(work);
    return met ? 0 : 1;
}
