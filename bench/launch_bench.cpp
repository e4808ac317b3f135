// Launch cost as a user meets it: the program started headless with the one line «run true»,
// from its start to its end, less the same run with an empty line instead; beside it the bare
// way to do the same work, a small program that opens a pseudo-terminal, forks, execs
// `sh -c true` on it, reads it to its end and waits, less the same program doing nothing. The
// bare program is this one, started again with "--bare N".
//
// The four runs take turns round by round (side_by_side.hpp), so both sides meet the same
// machine; each round gives one launch cost for each side, the difference of its two runs.
// Printed: the medians of those costs with their quartiles and the ratio of the medians, on
// one processor and on two. Goal: on one processor the launch costs at most 1.3 times the bare
// one. Usage: launch_bench ONDREL_BINARY [ROUNDS]
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "side_by_side.hpp"

namespace {

using namespace ondrel::bench;

constexpr double goal_ratio = 1.3;
constexpr int default_rounds = 301;
constexpr int warmup_rounds = 10;
const char* const interpreter = "/bin/sh";

// One pty fork/exec of «sh -c true», read to its end and waited for: the floor of a launch.
bool bare_launch() {
    winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    int terminal = -1;
    if (::openpty(&master, &terminal, nullptr, nullptr, &size) < 0) {
        return false;
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        ::ioctl(terminal, TIOCSCTTY, 0);
        ::dup2(terminal, 0);
        ::dup2(terminal, 1);
        ::dup2(terminal, 2);
        ::close(master);
        ::close(terminal);
        ::execl(interpreter, "sh", "-c", "true", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(terminal);
    std::array<char, 4096> buffer{};
    while (::read(master, buffer.data(), buffer.size()) > 0) {
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Per round: the run with the launch less the run without it.
std::vector<double> launch_costs(const SideFigures& with, const SideFigures& without) {
    std::vector<double> costs;
    for (std::size_t i = 0; i < with.samples.size() && i < without.samples.size(); ++i) {
        costs.push_back(with.samples[i].seconds - without.samples[i].seconds);
    }
    return costs;
}

std::string cost_text(const Spread& cost) {
    std::array<char, 96> text{};
    std::snprintf(text.data(), text.size(), "%.0f us (quartiles %.0f-%.0f)", cost.median * 1e6,
                  cost.lower * 1e6, cost.upper * 1e6);
    return text.data();
}

// Prints the figure for one processor count; whether its goal is met (two processors have no
// goal of their own).
bool report(const Processors& processors, const std::vector<SideFigures>& runs) {
    const Spread shell = spread_of(launch_costs(runs[0], runs[1]));
    const Spread bare = spread_of(launch_costs(runs[2], runs[3]));
    const double ratio = shell.median / bare.median;
    const bool met = ratio <= goal_ratio;
    std::printf(
        "launch «run true», headless start to end less an empty line, against a bare pty "
        "fork/exec of sh -c true, %s, n %zu:\n  ondrel %s\n  bare   %s\n  ratio %.2fx",
        processors.text().c_str(), runs[0].samples.size(), cost_text(shell).c_str(),
        cost_text(bare).c_str(), ratio);
    if (processors.ids.size() == 1) {
        std::printf(", goal <= %.2fx on 1 processor: %s\n", goal_ratio, met ? "met" : "MISSED");
        return met;
    }
    std::printf(" (the goal is set on 1 processor)\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--bare") {
        for (int i = std::atoi(argv[2]); i > 0; --i) {
            if (!bare_launch()) {
                return 1;
            }
        }
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: launch_bench ONDREL_BINARY [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(4, std::atoi(argv[2])) : default_rounds;
    const std::string binary = std::filesystem::absolute(argv[1]).string();
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string work = make_work_directory("launch");
    const std::string launch_keys = work + "/launch.keys";
    const std::string empty_keys = work + "/empty.keys";
    // The interpreter the program launches is the bare side's.
    if (!write_file(launch_keys, "run true\n") || !write_file(empty_keys, "\n") ||
        ::setenv("COMSPEC", interpreter, 1) != 0) {
        remove_tree(work);
        return 1;
    }
    const std::vector<Side> sides = {
        Side{"ondrel run true", {binary}, work, launch_keys, {}},
        Side{"ondrel empty line", {binary}, work, empty_keys, {}},
        Side{"bare launch", {self, "--bare", "1"}, work, "/dev/null", {}},
        Side{"bare nothing", {self, "--bare", "0"}, work, "/dev/null", {}},
    };
    bool met = true;
    for (int count : {1, 2}) {
        const Processors processors = choose_processors(count);
        std::vector<SideFigures> runs = run_in_turns(sides, processors, rounds, warmup_rounds);
        met = !runs.empty() && report(processors, runs) && met;
    }
    remove_tree(work);
    return met ? 0 : 1;
}
