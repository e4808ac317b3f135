// "files" of a large directory, headless, start to end, against the floor of such a listing
// (floor_listing: one readdir pass and one stored-attribute read per entry, one thread) on one
// processor and against "ls -U" on two; then the cost per entry of 100,000 entries against that
// of 10,000, with the start-up of an "exit" run taken off both, and the peak resident size.
// Half of the names need an alias. Usage: bench_files_bench ONDREL_BINARY
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "side_by_side.hpp"

namespace {

using namespace ondrel::bench;

// The goals are upper bounds, and a figure exactly on the bound still meets the per-entry one.
constexpr double goal_floor_ratio = 1.2;
constexpr double goal_ls_ratio = 3.0;
// A listing whose cost grows in step with its size gives 1.0, so this lets an entry cost 15
// percent more when there are ten times as many.
constexpr double goal_per_entry_ratio = 1.15;
constexpr double goal_peak_mib = 16.0;

// Filled once in main and only read afterwards, so all comparisons use the same binary, key
// scripts and directories.
struct Setup {
    std::string binary;
    std::string floor;
    std::string files_keys;
    std::string exit_keys;
    std::string empty;
    std::string ten_thousand;
    std::string hundred_thousand;
};

// The last field stays empty because listing changes nothing in the directory, so one fixture
// serves all the runs, unlike the refill that delete_bench needs.
Side ondrel_files(const Setup& setup, const std::string& directory, const std::string& label) {
    return Side{label, {setup.binary}, directory, setup.files_keys, {}};
}

// The cost per entry at 100,000 against that at 10,000, start-up taken off.
bool per_entry_figures(const Setup& setup, const Processors& processors) {
    // The order of the sides matters: the code below takes 0 as the small listing, 1 as the large
    // one and 2 as the bare start-up, measured in an empty directory.
    std::vector<SideFigures> runs =
        run_in_turns({ondrel_files(setup, setup.ten_thousand, "10,000"),
                      ondrel_files(setup, setup.hundred_thousand, "100,000"),
                      Side{"exit", {setup.binary}, setup.empty, setup.exit_keys, {}}},
                     processors, 11, 2);
    if (runs.empty()) {
        return false;
    }
    // Start-up would hide growth if left in. With an exit run of 2 ms and listings of 12 ms and
    // 102 ms, both sizes cost 1 us per entry and the ratio is 1.0; without the subtraction it
    // would be 1.02 / 1.2, or 0.85.
    const double start = runs[2].time().median;
    const double small = (runs[0].time().median - start) / 10000;
    const double large = (runs[1].time().median - start) / 100000;
    std::vector<double> per_round;
    // Sample i of each side belongs to the same round, so each ratio uses its own round's
    // start-up. The bound comes from side 0, so the other two need at least as many samples.
    for (std::size_t i = 0; i < runs[0].samples.size(); ++i) {
        const double exit_seconds = runs[2].samples[i].seconds;
        per_round.push_back(((runs[1].samples[i].seconds - exit_seconds) / 100000) /
                            ((runs[0].samples[i].seconds - exit_seconds) / 10000));
    }
    const Spread spread = spread_of(per_round);
    const double ratio = large / small;
    const bool met = judged(ratio, spread) <= goal_per_entry_ratio;
    std::printf(
        "files, cost per entry with the start-up (%s) taken off, %s:\n"
        "  10,000 entries %s: %.3f us per entry\n  100,000 entries %s: %.3f us per entry\n"
        "  ratio of medians %.2fx; per round %.2fx (quartiles %.2f-%.2f); goal <= %.2fx: %s\n",
        time_text(runs[2].time(), runs[2].samples.size()).c_str(), processors.text().c_str(),
        time_text(runs[0].time(), runs[0].samples.size()).c_str(), small * 1e6,
        time_text(runs[1].time(), runs[1].samples.size()).c_str(), large * 1e6, ratio,
        spread.median, spread.lower, spread.upper, goal_per_entry_ratio, met ? "met" : "MISSED");
    // Called before the return, not inside its &&, so the peak is reported even when the ratio
    // missed its goal.
    const bool small_enough =
        report_peak("files of 100,000 entries", runs[1].peak_kib(), goal_peak_mib);
    return met && small_enough;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_files_bench ONDREL_BINARY\n");
        return 2;
    }
    Setup setup;
    setup.binary = std::filesystem::absolute(argv[1]).string();
    // The floor program is looked up beside the running bench, so both must be built into one
    // directory, whatever the current directory is.
    setup.floor = (std::filesystem::canonical("/proc/self/exe").parent_path() / "floor_listing");
    const std::string work = make_work_directory("files");
    setup.files_keys = work + "/files.keys";
    setup.exit_keys = work + "/exit.keys";
    setup.empty = work + "/empty";
    setup.ten_thousand = work + "/ten";
    setup.hundred_thousand = work + "/hundred";
    std::filesystem::create_directory(setup.empty);
    if (!write_file(setup.files_keys, "files\nexit\n") || !write_file(setup.exit_keys, "exit\n") ||
        !make_listing_files(setup.ten_thousand, 10000) ||
        !make_listing_files(setup.hundred_thousand, 100000)) {
        std::printf("files: the fixture could not be made\n");
        remove_tree(work);
        return 1;
    }
    // What is measured must be the whole listing.
    for (const auto& [directory, count] :
         {std::pair{setup.ten_thousand, 10000}, std::pair{setup.hundred_thousand, 100000}}) {
        // Counted in an untimed run before the comparisons, so a listing that drops names ends the
        // bench instead of passing as a fast one.
        int listed = listed_names(output_of({setup.binary}, directory, setup.files_keys));
        if (listed != count) {
            std::printf("files: %d names listed of %d\n", listed, count);
            remove_tree(work);
            return 1;
        }
    }
    const Processors one = choose_processors(1);
    const Processors two = choose_processors(2);
    bool met = true;
    // Kept apart from met: a comparison that yields no figures leaves met as it was, and only this
    // flag then makes the exit code 1.
    bool ran = true;

    std::vector<SideFigures> runs =
        run_in_turns({ondrel_files(setup, setup.ten_thousand, "ondrel"),
                      Side{"floor", {setup.floor, "."}, setup.ten_thousand, "/dev/null", {}}},
                     one, 31, 3);
    ran = ran && !runs.empty();
    if (!runs.empty()) {
        // The report stands left of &&, so it is still printed after an earlier miss.
        met = report_ratio("files of 10,000 entries against the floor", one, runs[0], "ondrel",
                           runs[1], "floor  ", goal_floor_ratio) &&
              met;
    }
    runs = run_in_turns({ondrel_files(setup, setup.ten_thousand, "ondrel"),
                         Side{"ls -U", {"ls", "-U", "."}, setup.ten_thousand, "/dev/null", {}}},
                        two, 31, 3);
    ran = ran && !runs.empty();
    if (!runs.empty()) {
        met = report_ratio("files of 10,000 entries against ls -U", two, runs[0], "ondrel", runs[1],
                           "ls -U ", goal_ls_ratio) &&
              met;
    }
    for (const Processors& processors : {one, two}) {
        // Stored first so that the second processor count is measured even if the first failed;
        // false also covers runs without figures.
        bool measured = per_entry_figures(setup, processors);
        met = met && measured;
    }
    remove_tree(work);
    return ran && met ? 0 : 1;
}
