// Launch cost as a user meets it: the program started headless with the one line «run true»,
// from its start to its end, against the same run with an empty line instead; beside it the
// bare way to do the same work: a small program that opens a pseudo-terminal, forks, execs
// `sh -c true` on it, reads it to its end and waits, against the same program doing nothing.
// The bare program is this one, started again with "--bare N".
//
// The four runs are made round by round in turns (the order rotating), so both sides meet the
// same machine; each round gives one launch cost for each side (the difference of its two
// runs). Printed: the medians with their quartiles and the ratio of the medians, pinned to one
// processor and to two. Goal: on one processor the launch costs at most 1.3 times the bare one.
// Usage: bench_launch_bench ONDREL_BINARY [ROUNDS]
#include <fcntl.h>
#include <pty.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr double goal_ratio = 1.3;
constexpr int default_rounds = 400;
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

// One measured process: its arguments, its standard input (a file), output thrown away.
struct Command {
    std::vector<std::string> arguments;
    std::string input;
};

extern "C" char** environ;

// Wall time of the whole process, from before its start to after it has been waited for;
// a negative value when it did not end well.
double run_seconds(const Command& command, char** environment) {
    std::vector<char*> arguments;
    for (const std::string& argument : command.arguments) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, command.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    int error =
        ::posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environment);
    int status = 0;
    bool ended_well = error == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                      WEXITSTATUS(status) == 0;
    const auto end = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return ended_well ? std::chrono::duration<double>(end - start).count() : -1.0;
}

struct Spread {
    double median = 0;
    double lower_quartile = 0;
    double upper_quartile = 0;
};

Spread spread_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto at = [&](double fraction) {
        return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1))];
    };
    return {at(0.5), at(0.25), at(0.75)};
}

// Pins this process, and so every process it starts, to the first count of its processors,
// as taskset does.
bool pin_to_processors(const cpu_set_t& allowed, int count) {
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    return taken == count && ::sched_setaffinity(0, sizeof chosen, &chosen) == 0;
}

struct Sides {
    std::vector<double> shell;  // launch cost of «run true» in the program, per round
    std::vector<double> bare;   // launch cost of the bare pty fork/exec, per round
    bool failed = false;
};

// The four runs of each round in turns: the program with and without the launch, the bare
// program with one launch and with none.
Sides measure(const std::array<Command, 4>& commands, char** environment, int rounds) {
    Sides sides;
    for (int round = 0; round < rounds && !sides.failed; ++round) {
        std::array<double, 4> seconds{};
        for (std::size_t turn = 0; turn < commands.size(); ++turn) {
            std::size_t which = (turn + static_cast<std::size_t>(round)) % commands.size();
            seconds[which] = run_seconds(commands[which], environment);
            sides.failed = sides.failed || seconds[which] < 0;
        }
        sides.shell.push_back(seconds[0] - seconds[1]);
        sides.bare.push_back(seconds[2] - seconds[3]);
    }
    return sides;
}

void report(const Sides& sides, int processors) {
    const Spread shell = spread_of(sides.shell);
    const Spread bare = spread_of(sides.bare);
    const double ratio = shell.median / bare.median;
    std::printf(
        "  %d processor%s: «run true» %.0f us (quartiles %.0f-%.0f), bare pty fork/exec %.0f us "
        "(%.0f-%.0f), ratio %.2f",
        processors, processors == 1 ? " " : "s", shell.median * 1e6, shell.lower_quartile * 1e6,
        shell.upper_quartile * 1e6, bare.median * 1e6, bare.lower_quartile * 1e6,
        bare.upper_quartile * 1e6, ratio);
    if (processors == 1) {
        std::printf(" (goal <= %.1f on 1 processor) %s\n", goal_ratio,
                    ratio <= goal_ratio ? "ok" : "MISSED");
    } else {
        std::printf(" (the goal is set on 1 processor)\n");
    }
}

std::string write_keys(const std::filesystem::path& directory, const char* name, const char* keys) {
    std::string path = (directory / name).string();
    if (FILE* file = std::fopen(path.c_str(), "w")) {
        std::fputs(keys, file);
        std::fclose(file);
    }
    return path;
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
        std::fprintf(stderr, "usage: bench_launch_bench ONDREL_BINARY [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(4, std::atoi(argv[2])) : default_rounds;
    const std::string program = std::filesystem::absolute(argv[1]).string();
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ondrel-launch-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr || ::chdir(pattern.c_str()) != 0) {
        std::perror("temporary directory");
        return 1;
    }
    const std::string launch_keys = write_keys(pattern, "launch.keys", "run true\n");
    const std::string empty_keys = write_keys(pattern, "empty.keys", "\n");
    const std::array<Command, 4> commands = {{
        {{program}, launch_keys},
        {{program}, empty_keys},
        {{self, "--bare", "1"}, empty_keys},
        {{self, "--bare", "0"}, empty_keys},
    }};
    // The interpreter the program launches is the bare side's; nothing else of the caller's
    // environment is taken.
    std::array<std::string, 2> settings = {"COMSPEC=/bin/sh", "PATH=/usr/local/bin:/usr/bin:/bin"};
    std::array<char*, 3> environment = {settings[0].data(), settings[1].data(), nullptr};

    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ::sched_getaffinity(0, sizeof allowed, &allowed);
    std::printf(
        "launch «run true», headless, start to end, against a bare pty fork/exec of "
        "sh -c true (%d rounds, medians):\n",
        rounds);
    int status = 0;
    for (int processors : {1, 2}) {
        if (!pin_to_processors(allowed, processors)) {
            std::printf("  %d processors: not available here\n", processors);
            continue;
        }
        Sides sides = measure(commands, environment.data(), rounds);
        if (sides.failed) {
            std::printf("  %d processor(s): a run did not end well\n", processors);
            status = 1;
            continue;
        }
        report(sides, processors);
        if (processors == 1 &&
            spread_of(sides.shell).median > goal_ratio * spread_of(sides.bare).median) {
            status = 1;
        }
    }
    ::sched_setaffinity(0, sizeof allowed, &allowed);
    std::filesystem::remove_all(pattern);
    return status;
}
