// Runs whole programs side by side, the way a user meets them: each side is a command started
// from nothing (fork, exec) and waited for to its end, with its standard input from a file and
// its output thrown away. The sides take turns round by round, so a busy moment of the shared
// host falls on both; the runner and every child are pinned to the processors named. Times are
// wall-clock seconds from the fork to the reaping; the peak resident size is the kernel's count
// for the reaped child.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ondrel::bench {

// The processors a measurement is pinned to, as the kernel numbers them.
struct Processors {
    std::vector<int> ids;

    // "1 processor (3)" or "2 processors (3,4)".
    std::string text() const;
};

// The processors to pin to: `count` of them, from ONDREL_BENCH_CPUS ("5,6") when it is set,
// else the ones this process may run on that were idlest over a short look. Empty when there
// are not enough.
Processors choose_processors(int count);

struct Side {
    std::string label;
    std::vector<std::string> command;  // argv; the first word is looked up on PATH
    std::string directory;             // where it starts
    std::string input = "/dev/null";   // standard input
    std::function<bool()> prepare;     // before each run of this side, not timed
};

struct Sample {
    double seconds = 0;
    long peak_kib = 0;
};

struct Spread {
    double median = 0;
    double lower = 0;  // first quartile
    double upper = 0;  // third quartile
    double least = 0;
    double most = 0;
};

Spread spread_of(std::vector<double> values);

// What one side gave over all rounds.
struct SideFigures {
    std::vector<Sample> samples;
    std::vector<double> seconds() const;
    Spread time() const { return spread_of(seconds()); }
    long peak_kib() const;  // the largest of the runs
};

// Runs every side once per round, in turns (the order rotates each round), after `warmup`
// rounds that are not kept. Returns an empty vector and says why on standard error when a run
// fails (no exit status 0, or a failed preparation).
std::vector<SideFigures> run_in_turns(const std::vector<Side>& sides, const Processors& processors,
                                      int rounds, int warmup);

// The spread of the per-round ratios ours[i] / theirs[i].
Spread ratio_per_round(const SideFigures& ours, const SideFigures& theirs);

// The figure a goal is judged by: the less flattering of the ratio of the medians and the
// median of the ratios of the runs made side by side (they part when the host is busy).
double judged(double ratio_of_medians, const Spread& per_round);

// "12.34 ms (quartiles 12.10-12.60, n 31)".
std::string time_text(const Spread& time, std::size_t count);

// Prints one figure beside its goal: the ratio of the medians and the spread of the per-round
// ratios; returns whether the goal is met.
bool report_ratio(const std::string& what, const Processors& processors, const SideFigures& ours,
                  const std::string& ours_label, const SideFigures& theirs,
                  const std::string& theirs_label, double goal);

// Prints, with no goal, where a delete's floor (a delete that checks each file at the moment
// of use, as DOS must) stands: ours against it, and it against the plain delete.
void report_delete_floor(const SideFigures& ours, const SideFigures& plain,
                         const SideFigures& floor);

// Prints a resident size beside its goal (below goal_mib); returns whether it is met.
bool report_peak(const std::string& what, long peak_kib, double goal_mib);

// A fresh directory under the temporary directory, removed again by remove_tree.
std::string make_work_directory(const std::string& stem);
void remove_tree(const std::string& path);

// Writes text to path; false if it cannot.
bool write_file(const std::string& path, const std::string& text);

// Runs a command once, unpinned, and returns its standard output (the checks of what a
// benchmark measured: the listing really listed, the copy really copied).
std::string output_of(const std::vector<std::string>& command, const std::string& directory,
                      const std::string& input);

}  // namespace ondrel::bench
