// Side-by-side runs of whole programs: see side_by_side.hpp.
#include "side_by_side.hpp"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ondrel::bench {

namespace {

using Clock = std::chrono::steady_clock;

// Pins this process (and so every child it starts) to the processors; false if refused.
bool pin_to(const Processors& processors) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int id : processors.ids) {
        CPU_SET(id, &set);
    }
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

// The pointers borrow the strings of command, so command has to outlive the exec and stay
// unchanged until then. The null at the end is what execvp stops at.
std::vector<char*> argv_of(const std::vector<std::string>& command) {
    std::vector<char*> arguments;
    arguments.reserve(command.size() + 1);
    for (const std::string& part : command) {
        arguments.push_back(const_cast<char*>(part.c_str()));
    }
    arguments.push_back(nullptr);
    return arguments;
}

// One run to its end; false when it could not start or did not end with status 0.
bool run_once(const Side& side, Sample& sample) {
    std::vector<char*> arguments = argv_of(side.command);
    // Opened before the child changes directory, so a relative input path is resolved from this
    // program's directory, not the side's. The dup2 copies in the child don't inherit
    // close-on-exec: descriptors 0 to 2 survive the exec while these two originals vanish.
    int in = ::open(side.input.c_str(), O_RDONLY | O_CLOEXEC);
    int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (in < 0 || out < 0) {
        return false;
    }
    // The clock starts before the fork, so a sample covers the fork, the exec, the run itself and
    // the reaping.
    const auto start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(side.directory.c_str()) != 0) {
            ::_exit(126);
        }
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so the peak is not mixed with that of earlier
    // runs. The check on child comes first because after a failed fork the id is -1, which would
    // mean waiting for any child.
    bool reaped = child > 0 && ::wait4(child, &status, 0, &usage) == child;
    sample.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sample.peak_kib = usage.ru_maxrss;
    ::close(in);
    ::close(out);
    // A death by signal counts as a failure, and so do the child's own exits 126 and 127 when the
    // directory or the program could not be used.
    return reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string join(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) {
            text += ' ';
        }
        text += word;
    }
    return text;
}

// Idle time per processor so far (the kernel's ticks), by processor number.
std::vector<unsigned long long> idle_ticks() {
    std::vector<unsigned long long> ticks;
    std::ifstream stat("/proc/stat");
    for (std::string line; std::getline(stat, line);) {
        // Skips the summary line "cpu  ...", which has a space where the others have their number,
        // and lines of other kinds. From "cpu3 10 20 30 400" the fields below give processor 3 an
        // idle count of 400.
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] == ' ') {
            continue;
        }
        std::istringstream fields(line.substr(3));
        unsigned long long id = 0;
        unsigned long long user = 0;
        unsigned long long nice = 0;
        unsigned long long system = 0;
        unsigned long long idle = 0;
        fields >> id >> user >> nice >> system >> idle;
        // Processors may be missing from the list, so the vector grows to the number read and
        // leaves 0 in the gaps.
        if (ticks.size() <= id) {
            ticks.resize(id + 1, 0);
        }
        ticks[id] = idle;
    }
    return ticks;
}

}  // namespace

// Processors 2 and 5 read "2 processors (2,5)"; an empty choice reads "0 processors ()".
std::string Processors::text() const {
    std::string list;
    for (int id : ids) {
        if (!list.empty()) {
            list += ',';
        }
        list += std::to_string(id);
    }
    return std::to_string(ids.size()) + (ids.size() == 1 ? " processor (" : " processors (") +
           list + ")";
}

// Gives exactly count processors or none at all; run_in_turns takes none as a failure to pin. A
// list named in the environment is used in its own order and cut at count: "4,6,7" with a count of
// 2 gives 4 and 6.
Processors choose_processors(int count) {
    Processors chosen;
    if (const char* named = std::getenv("ONDREL_BENCH_CPUS")) {
        std::stringstream list(named);
        std::string id;
        while (std::getline(list, id, ',') && static_cast<int>(chosen.ids.size()) < count) {
            chosen.ids.push_back(std::atoi(id.c_str()));
        }
    } else {
        // On a shared host the processors least busy over a short look, so that other work
        // falls on the measurement as little as it can.
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0) {
            // The kernel's counts only ever accumulate, so how idle a processor is now shows in
            // the difference between two readings.
            const std::vector<unsigned long long> before = idle_ticks();
            ::usleep(300000);
            const std::vector<unsigned long long> after = idle_ticks();
            std::vector<std::pair<unsigned long long, int>> idle;
            for (int id = 0; id < CPU_SETSIZE; ++id) {
                if (CPU_ISSET(id, &set)) {
                    const auto at = static_cast<std::size_t>(id);
                    const bool known = at < before.size() && at < after.size();
                    // A processor without a reading counts as fully busy: it goes to the end of
                    // the order but can still be chosen when too few others are left.
                    idle.emplace_back(known ? after[at] - before[at] : 0, id);
                }
            }
            // Most idle first. So short a look spans few ticks and ties are likely; the stable
            // sort then keeps the lower number first.
            std::stable_sort(idle.begin(), idle.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            for (std::size_t i = 0; i < idle.size() && static_cast<int>(i) < count; ++i) {
                chosen.ids.push_back(idle[i].second);
            }
            std::sort(chosen.ids.begin(), chosen.ids.end());
        }
    }
    // Too few processors is no choice at all, so that a figure for two is not taken on one.
    if (static_cast<int>(chosen.ids.size()) < count) {
        chosen.ids.clear();
    }
    return chosen;
}

// Takes its values by copy, since it sorts them; the caller's samples stay in round order, which
// the pairing by round needs.
Spread spread_of(std::vector<double> values) {
    Spread spread;
    if (values.empty()) {
        return spread;
    }
    std::sort(values.begin(), values.end());
    // Quartiles by linear interpolation between the nearest ranks.
    auto at = [&](double fraction) {
        // For 1, 2, 3, 10 the lower quartile has rank 0.25 * 3 = 0.75, so 1 * 0.25 + 2 * 0.75 =
        // 1.75; the median has rank 1.5 and is 2.5.
        double rank = fraction * static_cast<double>(values.size() - 1);
        auto below = static_cast<std::size_t>(rank);
        // Keeps the upper neighbour inside the vector when below is already the last value, as
        // with a single sample.
        std::size_t above = std::min(below + 1, values.size() - 1);
        double weight = rank - static_cast<double>(below);
        return values[below] * (1 - weight) + values[above] * weight;
    };
    spread.median = at(0.5);
    spread.lower = at(0.25);
    spread.upper = at(0.75);
    spread.least = values.front();
    spread.most = values.back();
    return spread;
}

std::vector<double> SideFigures::seconds() const {
    std::vector<double> values;
    for (const Sample& sample : samples) {
        values.push_back(sample.seconds);
    }
    return values;
}

long SideFigures::peak_kib() const {
    long peak = 0;
    for (const Sample& sample : samples) {
        peak = std::max(peak, sample.peak_kib);
    }
    return peak;
}

// The result has one entry per side, in the order of sides whatever the order of the runs, or is
// empty after any failure.
std::vector<SideFigures> run_in_turns(const std::vector<Side>& sides, const Processors& processors,
                                      int rounds, int warmup) {
    // The caller's mask is kept to be put back at the end. choose_processors picks from the
    // current mask, so without this a choice of two after a run on one would find only that one.
    cpu_set_t before;
    CPU_ZERO(&before);
    ::sched_getaffinity(0, sizeof before, &before);
    if (processors.ids.empty() || !pin_to(processors)) {
        std::fprintf(stderr, "cannot pin to %s\n", processors.text().c_str());
        return {};
    }
    std::vector<SideFigures> figures(sides.size());
    bool failed = false;
    for (int round = 0; round < warmup + rounds && !failed; ++round) {
        for (std::size_t turn = 0; turn < sides.size() && !failed; ++turn) {
            // Each round starts one side further on: three sides run as 0 1 2, then 1 2 0, then 2
            // 0 1, so none keeps a fixed place after another.
            std::size_t index = (turn + static_cast<std::size_t>(round)) % sides.size();
            const Side& side = sides[index];
            Sample sample;
            // Runs before every run, warmup included, and outside the clock of run_once.
            if (side.prepare && !side.prepare()) {
                std::fprintf(stderr, "%s: the preparation failed\n", side.label.c_str());
                failed = true;
            } else if (!run_once(side, sample)) {
                std::fprintf(stderr, "%s: the run failed: %s\n", side.label.c_str(),
                             join(side.command).c_str());
                failed = true;
            } else if (round >= warmup) {
                // Each side gains one sample per kept round, so samples[i] belongs to the same
                // round on every side; ratio_per_round relies on this.
                figures[index].samples.push_back(sample);
            }
        }
    }
    ::sched_setaffinity(0, sizeof before, &before);
    // One failure discards everything, so no caller compares sides with unequal numbers of
    // samples.
    if (failed) {
        figures.clear();
    }
    return figures;
}

Spread ratio_per_round(const SideFigures& ours, const SideFigures& theirs) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.samples.size() && i < theirs.samples.size(); ++i) {
        ratios.push_back(ours.samples[i].seconds / theirs.samples[i].seconds);
    }
    return spread_of(ratios);
}

// The worse of the two figures counts: with 1.10 and 1.30 the goal is held against 1.30, so both
// have to meet it.
double judged(double ratio_of_medians, const Spread& per_round) {
    return std::max(ratio_of_medians, per_round.median);
}

std::string time_text(const Spread& time, std::size_t count) {
    char text[128];
    std::snprintf(text, sizeof text, "%.3f ms (quartiles %.3f-%.3f, n %zu)", time.median * 1e3,
                  time.lower * 1e3, time.upper * 1e3, count);
    return text;
}

bool report_ratio(const std::string& what, const Processors& processors, const SideFigures& ours,
                  const std::string& ours_label, const SideFigures& theirs,
                  const std::string& theirs_label, double goal) {
    const Spread a = ours.time();
    const Spread b = theirs.time();
    const Spread per_round = ratio_per_round(ours, theirs);
    const double ratio = a.median / b.median;
    const bool met = judged(ratio, per_round) <= goal;
    std::printf(
        "%s, %s:\n  %s %s\n  %s %s\n  ratio of medians %.2fx; per round %.2fx (quartiles "
        "%.2f-%.2f); goal <= %.2fx: %s\n",
        what.c_str(), processors.text().c_str(), ours_label.c_str(),
        time_text(a, ours.samples.size()).c_str(), theirs_label.c_str(),
        time_text(b, theirs.samples.size()).c_str(), ratio, per_round.median, per_round.lower,
        per_round.upper, goal, met ? "met" : "MISSED");
    return met;
}

void report_delete_floor(const SideFigures& ours, const SideFigures& plain,
                         const SideFigures& floor) {
    const Spread floor_time = floor.time();
    const Spread per_round = ratio_per_round(ours, floor);
    std::printf(
        "  (no goal) the floor of a delete that checks at use %s: ondrel %.2fx of it "
        "(per-round quartiles %.2f-%.2f), the floor %.2fx of find\n",
        time_text(floor_time, floor.samples.size()).c_str(), ours.time().median / floor_time.median,
        per_round.lower, per_round.upper, floor_time.median / plain.time().median);
}

// The limit itself is a miss here: 2048 KiB against a goal of 2 MiB fails, while report_ratio
// accepts a ratio equal to its goal.
bool report_peak(const std::string& what, long peak_kib, double goal_mib) {
    const double mib = static_cast<double>(peak_kib) / 1024.0;
    const bool met = mib < goal_mib;
    std::printf("%s: peak resident size %.2f MiB, goal < %.2f MiB: %s\n", what.c_str(), mib,
                goal_mib, met ? "met" : "MISSED");
    return met;
}

std::string make_work_directory(const std::string& stem) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("ondrel-" + stem + "-XXXXXX")).string();
    // mkdtemp writes the final name over the X's in pattern itself, which is why pattern is what
    // gets returned.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return pattern;
}

// Errors are dropped, so it can be called on failure paths where the tree is incomplete or was
// never made.
void remove_tree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

// Collects standard output only and ignores the exit status, so callers have to judge the run by
// its text; a run that could not start gives an empty one.
std::string output_of(const std::vector<std::string>& command, const std::string& directory,
                      const std::string& input) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        return {};
    }
    std::vector<char*> arguments = argv_of(command);
    pid_t child = ::fork();
    if (child == 0) {
        int in = ::open(input.c_str(), O_RDONLY);
        if (in < 0 || ::chdir(directory.c_str()) != 0) {
            ::_exit(126);
        }
        ::dup2(in, 0);
        ::dup2(pipe_ends[1], 1);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[65536];
    // Reads to the end before waiting: a child with more output than the pipe holds would block on
    // its write and never exit. The end comes only once no process holds the write end, hence the
    // close above.
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    if (child > 0) {
        ::waitpid(child, nullptr, 0);
    }
    return text;
}

}  // namespace ondrel::bench
