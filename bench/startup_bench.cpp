// Start-up: a headless run whose only line is "exit", start to end, against "dash -c exit", in
// turns on one processor and on two. Goals: at most 1.5x dash, and a peak resident size under
// 4 MiB. The peak is the kernel's count for the reaped child, which includes what the runner's
// own forked copy held before the exec; dash's figure beside it shows that share.
// Usage: startup_bench ONDREL_BINARY
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "side_by_side.hpp"

namespace {

using namespace ondrel::bench;

constexpr double goal_ratio = 1.5;
constexpr double goal_peak_mib = 4.0;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_bench ONDREL_BINARY\n");
        return 2;
    }
    const std::string binary = std::filesystem::absolute(argv[1]).string();
    const std::string work = make_work_directory("startup");
    const std::string keys = work + "/keys";
    if (!write_file(keys, "exit\n")) {
        remove_tree(work);
        return 1;
    }
    bool met = true;
    for (int count : {1, 2}) {
        const Processors processors = choose_processors(count);
        std::vector<SideFigures> runs =
            run_in_turns({Side{"ondrel", {binary}, work, keys, {}},
                          Side{"dash", {"dash", "-c", "exit"}, work, keys, {}}},
                         processors, 301, 10);
        if (runs.empty()) {
            met = false;
            continue;
        }
        met = report_ratio("start-up, headless \"exit\" against dash -c exit", processors, runs[0],
                           "ondrel", runs[1], "dash  ", goal_ratio) &&
              met;
        met = report_peak("ondrel \"exit\" run", runs[0].peak_kib(), goal_peak_mib) && met;
        std::printf("  (dash -c exit measured the same way: %.2f MiB)\n",
                    static_cast<double>(runs[1].peak_kib()) / 1024.0);
    }
    remove_tree(work);
    return met ? 0 : 1;
}
