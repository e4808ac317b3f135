// "del *.*" of 10,000 files, headless, start to end, against "find . -maxdepth 1 -type f
// -delete" on the same files, in turns on one processor. Half of the names need an alias. The
// files are made again before every run (not timed), and each run must leave the directory
// empty. Goal: at most 1.3x find. Beside it, in the same turns, the floor of a delete that
// checks each file at the moment of use as DOS must (floor_delete), which shows how much of
// the gap to find is the checks themselves. Usage: delete_bench ONDREL_BINARY
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "side_by_side.hpp"

namespace {

using namespace ondrel::bench;

constexpr double goal_ratio = 1.3;
constexpr int entries = 10000;

bool is_empty(const std::string& directory) {
    std::error_code error;
    return std::filesystem::is_empty(directory, error) && !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: delete_bench ONDREL_BINARY\n");
        return 2;
    }
    const std::string binary = std::filesystem::absolute(argv[1]).string();
    const std::string floor =
        (std::filesystem::canonical("/proc/self/exe").parent_path() / "floor_delete").string();
    const std::string work = make_work_directory("delete");
    const std::string keys = work + "/keys";
    const std::string drive = work + "/drive";
    write_file(keys, "del *.*\nexit\n");
    // Each run must have deleted every file of the one before; then the files come again.
    bool emptied = true;
    bool first = true;
    auto refill = [&] {
        emptied = emptied && (first || is_empty(drive));
        first = false;
        return make_listing_files(drive, entries);
    };
    const Processors one = choose_processors(1);
    std::vector<SideFigures> runs =
        run_in_turns({Side{"ondrel", {binary}, drive, keys, refill},
                      Side{"find",
                           {"find", ".", "-maxdepth", "1", "-type", "f", "-delete"},
                           drive,
                           "/dev/null",
                           refill},
                      Side{"floor", {floor, "."}, drive, "/dev/null", refill}},
                     one, 21, 2);
    emptied = emptied && is_empty(drive);
    bool met = false;
    if (runs.size() == 3) {
        met = report_ratio("del *.* of 10,000 files against find -delete", one, runs[0], "ondrel",
                           runs[1], "find  ", goal_ratio);
        report_delete_floor(runs[0], runs[1], runs[2]);
    }
    if (!emptied) {
        std::printf("del *.*: a run left files behind\n");
    }
    remove_tree(work);
    return met && emptied ? 0 : 1;
}
