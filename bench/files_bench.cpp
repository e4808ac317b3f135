// "files" of a large directory, headless, start to end, against the floor of such a listing
// (floor_listing: one readdir pass and one stored-attribute read per entry, one thread) on one
// processor and against "ls -U" on two; then the growth of the cost per entry from 10,000
// entries to 100,000 (the start-up of an "exit" run taken off both) against the floor's own
// growth, and the peak resident size.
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

constexpr double goal_floor_ratio = 1.2;
constexpr double goal_ls_ratio = 3.0;
constexpr double goal_growth_ratio = 1.05;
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

// The growth of the cost per entry from 10,000 entries to 100,000, start-up taken off,
// against the floor's own growth on the same directories, all in the same turns.
bool per_entry_figures(const Setup& setup, const Processors& processors) {
    std::vector<SideFigures> runs = run_in_turns(
        {ondrel_files(setup, setup.ten_thousand, "10,000"),
         ondrel_files(setup, setup.hundred_thousand, "100,000"),
         Side{"exit", {setup.binary}, setup.empty, setup.exit_keys, {}},
         Side{"floor 10,000", {setup.floor, "."}, setup.ten_thousand, "/dev/null", {}},
         Side{"floor 100,000", {setup.floor, "."}, setup.hundred_thousand, "/dev/null", {}},
         Side{"floor empty", {setup.floor, "."}, setup.empty, "/dev/null", {}}},
        processors, 11, 2);
    if (runs.empty()) {
        return false;
    }
    // Growth of the cost per entry: (large - start) / 100,000 over (small - start) / 10,000.
    auto growth = [](double small, double large, double start) {
        return ((large - start) / 100000) / ((small - start) / 10000);
    };
    const double ours = growth(runs[0].time().median, runs[1].time().median, runs[2].time().median);
    const double floor =
        growth(runs[3].time().median, runs[4].time().median, runs[5].time().median);
    std::vector<double> per_round;
    for (std::size_t i = 0; i < runs[0].samples.size(); ++i) {
        per_round.push_back(growth(runs[0].samples[i].seconds, runs[1].samples[i].seconds,
                                   runs[2].samples[i].seconds) /
                            growth(runs[3].samples[i].seconds, runs[4].samples[i].seconds,
                                   runs[5].samples[i].seconds));
    }
    const Spread spread = spread_of(per_round);
    const double ratio = ours / floor;
    const bool met = judged(ratio, spread) <= goal_growth_ratio;
    std::printf(
        "files, growth of the cost per entry from 10,000 to 100,000 (start-up taken off) "
        "against the floor's, %s:\n"
        "  ondrel: 10,000 %s, 100,000 %s, exit %s: growth %.3fx\n"
        "  floor:  10,000 %s, 100,000 %s, empty %s: growth %.3fx\n"
        "  ratio of the growths %.3fx; per round %.3fx (quartiles %.3f-%.3f); goal <= %.2fx: %s\n",
        processors.text().c_str(), time_text(runs[0].time(), runs[0].samples.size()).c_str(),
        time_text(runs[1].time(), runs[1].samples.size()).c_str(),
        time_text(runs[2].time(), runs[2].samples.size()).c_str(), ours,
        time_text(runs[3].time(), runs[3].samples.size()).c_str(),
        time_text(runs[4].time(), runs[4].samples.size()).c_str(),
        time_text(runs[5].time(), runs[5].samples.size()).c_str(), floor, ratio, spread.median,
        spread.lower, spread.upper, goal_growth_ratio, met ? "met" : "MISSED");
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
