// "copy" of a 10 MB text file of 80-character CR LF lines, headless, start to end, against the
// floor of such a copy (floor_copy: a positioning and a 128-byte read per block, two writes per
// line), in turns on one processor and on two. Goals: at most 1.15x the floor, and exactly two
// host writes to the target per line (counted with strace in a run of its own).
// Usage: copy_bench ONDREL_BINARY
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "side_by_side.hpp"

namespace {

using namespace ondrel::bench;

constexpr double goal_ratio = 1.15;
constexpr int lines = 10 * 1024 * 1024 / 82;

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Host writes that reach the target in one traced run of the copy.
long writes_to_target(const std::string& binary, const std::string& drive, const std::string& keys,
                      const std::string& work) {
    const std::string trace = work + "/trace";
    std::filesystem::remove(drive + "/out.txt");
    output_of({"strace", "-f", "-qq", "-e", "trace=write,writev,pwrite64,pwritev", "-P",
               drive + "/out.txt", "-o", trace, binary},
              drive, keys);
    std::ifstream file(trace);
    long writes = 0;
    for (std::string line; std::getline(file, line);) {
        writes += line.find("write") != std::string::npos ? 1 : 0;
    }
    return std::filesystem::exists(trace) ? writes : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: copy_bench ONDREL_BINARY\n");
        return 2;
    }
    const std::string binary = std::filesystem::absolute(argv[1]).string();
    const std::string floor =
        (std::filesystem::canonical("/proc/self/exe").parent_path() / "floor_copy").string();
    const std::string work = make_work_directory("copy");
    const std::string drive = work + "/drive";
    const std::string keys = work + "/keys";
    std::filesystem::create_directory(drive);
    if (!make_text_file(drive + "/BIG.TXT", lines) ||
        !write_file(keys, "copy big.txt out.txt\nexit\n")) {
        remove_tree(work);
        return 1;
    }
    const std::string source = contents(drive + "/BIG.TXT");
    bool met = true;
    for (int count : {1, 2}) {
        const Processors processors = choose_processors(count);
        std::vector<SideFigures> runs =
            run_in_turns({Side{"ondrel", {binary}, drive, keys, {}},
                          Side{"floor", {floor, "BIG.TXT", "REF.TXT"}, drive, "/dev/null", {}}},
                         processors, 21, 2);
        if (runs.empty()) {
            met = false;
            continue;
        }
        met = report_ratio("copy of " + std::to_string(source.size()) + " bytes (" +
                               std::to_string(lines) + " lines) against the floor",
                           processors, runs[0], "ondrel", runs[1], "floor ", goal_ratio) &&
              met;
    }
    if (contents(drive + "/out.txt") != source || contents(drive + "/REF.TXT") != source) {
        std::printf("copy: a copy differs from its source\n");
        met = false;
    }
    const long writes = writes_to_target(binary, drive, keys, work);
    const bool two_per_line = writes == 2L * lines;
    std::printf("host writes to the target: %ld for %d lines, goal exactly %d: %s\n", writes, lines,
                2 * lines, two_per_line ? "met" : "MISSED");
    remove_tree(work);
    return met && two_per_line ? 0 : 1;
}
