// A million entries, headless, start to end, in turns on one processor: "files" against the
// floor of such a listing (floor_listing) and "del *.*" against "find . -maxdepth 1 -type f
// -delete" (beside them the floor of a delete that checks each file at use, floor_delete),
// half of the names needing an alias. Goals: files at most 1.15x the floor, del at
// most 1.10x find, the peak resident size of files at most 80 bytes per entry and that of del
// no more than that of files. The runs take some minutes (a million files are made again
// before every del), so they are made only when ONDREL_BENCH_MILLION=1 (make bench MILLION=1).
// Usage: million_bench ONDREL_BINARY
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "side_by_side.hpp"

namespace {

using namespace ondrel::bench;

constexpr int entries = 1000000;
constexpr double goal_files_ratio = 1.15;
constexpr double goal_delete_ratio = 1.10;
constexpr double goal_bytes_per_entry = 80.0;

bool is_empty(const std::string& directory) {
    std::error_code error;
    return std::filesystem::is_empty(directory, error) && !error;
}

std::string beside_this_program(const char* name) {
    return (std::filesystem::canonical("/proc/self/exe").parent_path() / name).string();
}

bool files_figures(const std::string& binary, const std::string& work, const Processors& one,
                   long& files_peak_kib) {
    const std::string keys = work + "/files.keys";
    const std::string directory = work + "/listed";
    if (!write_file(keys, "files\nexit\n") || !make_listing_files(directory, entries)) {
        std::printf("files: the fixture could not be made\n");
        return false;
    }
    const int listed = listed_names(output_of({binary}, directory, keys));
    if (listed != entries) {
        std::printf("files: %d names listed of %d\n", listed, entries);
        return false;
    }
    std::vector<SideFigures> runs = run_in_turns(
        {Side{"ondrel", {binary}, directory, keys, {}},
         Side{"floor", {beside_this_program("floor_listing"), "."}, directory, "/dev/null", {}}},
        one, 7, 1);
    remove_tree(directory);
    if (runs.empty()) {
        return false;
    }
    const bool fast = report_ratio("files of 1,000,000 entries against the floor", one, runs[0],
                                   "ondrel", runs[1], "floor ", goal_files_ratio);
    files_peak_kib = runs[0].peak_kib();
    const double per_entry = static_cast<double>(files_peak_kib) * 1024.0 / entries;
    const bool small = per_entry <= goal_bytes_per_entry;
    std::printf("  peak resident %.1f MiB: %.1f bytes per entry, goal <= %.0f: %s\n",
                static_cast<double>(files_peak_kib) / 1024.0, per_entry, goal_bytes_per_entry,
                small ? "met" : "MISSED");
    return fast && small;
}

bool delete_figures(const std::string& binary, const std::string& work, const Processors& one,
                    long files_peak_kib) {
    const std::string keys = work + "/delete.keys";
    const std::string drive = work + "/deleted";
    write_file(keys, "del *.*\nexit\n");
    bool emptied = true;
    bool first = true;
    auto refill = [&] {
        emptied = emptied && (first || is_empty(drive));
        first = false;
        return make_listing_files(drive, entries);
    };
    std::vector<SideFigures> runs = run_in_turns(
        {Side{"ondrel", {binary}, drive, keys, refill},
         Side{"find",
              {"find", ".", "-maxdepth", "1", "-type", "f", "-delete"},
              drive,
              "/dev/null",
              refill},
         Side{"floor", {beside_this_program("floor_delete"), "."}, drive, "/dev/null", refill}},
        one, 5, 1);
    emptied = emptied && is_empty(drive);
    remove_tree(drive);
    if (runs.size() != 3 || !emptied) {
        std::printf("del *.*: %s\n", emptied ? "a run failed" : "a run left files behind");
        return false;
    }
    const bool fast = report_ratio("del *.* of 1,000,000 files against find -delete", one, runs[0],
                                   "ondrel", runs[1], "find  ", goal_delete_ratio);
    report_delete_floor(runs[0], runs[1], runs[2]);
    const long peak = runs[0].peak_kib();
    const bool small = peak <= files_peak_kib;
    std::printf("  peak resident %.1f MiB, files %.1f MiB, goal no more: %s\n",
                static_cast<double>(peak) / 1024.0, static_cast<double>(files_peak_kib) / 1024.0,
                small ? "met" : "MISSED");
    return fast && small;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: million_bench ONDREL_BINARY\n");
        return 2;
    }
    const char* wanted = std::getenv("ONDREL_BENCH_MILLION");
    if (wanted == nullptr || std::string(wanted) != "1") {
        std::printf("a million entries: not run (make bench MILLION=1 runs it)\n");
        return 0;
    }
    const std::string binary = std::filesystem::absolute(argv[1]).string();
    const std::string work = make_work_directory("million");
    const Processors one = choose_processors(1);
    long files_peak_kib = 0;
    const bool files_met = files_figures(binary, work, one, files_peak_kib);
    const bool delete_met = files_peak_kib > 0 && delete_figures(binary, work, one, files_peak_kib);
    remove_tree(work);
    return files_met && delete_met ? 0 : 1;
}
