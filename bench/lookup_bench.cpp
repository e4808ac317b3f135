// One name in a directory of 100,000 entries: "properties", "list" and "copy" of one file,
// named by its exact DOS spelling or by the lower-case spelling of a valid 8.3 name, headless,
// start to end. Each is measured in turns with a "stat" of the same file, an "exit" run (the
// program's own start-up) and the same command on a directory of a few entries. Goals: at most
// 5x the stat plus the start-up, and a peak resident size as for the small directory (at most
// 10 % above it). Usage: lookup_bench ONDREL_BINARY
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "side_by_side.hpp"

namespace {

using namespace ondrel::bench;

constexpr double goal_stat_ratio = 5.0;
constexpr double goal_peak_ratio = 1.1;

struct LookupCase {
    const char* what;
    const char* line;      // typed at the prompt, with BIG standing for the directory
    const char* host;      // the file's host name
    const char* expected;  // in the transcript when the right file was found
};

// F0025000.TXT is one of the fixture's 8.3 names; notes.txt is a lower-case host name.
constexpr LookupCase cases[] = {
    {"properties, exact DOS spelling", "properties BIG\\F0025000.TXT", "F0025000.TXT",
     "File size: 15"},
    {"list, exact DOS spelling", "list BIG\\F0025000.TXT", "F0025000.TXT", "upper-case file"},
    {"copy, exact DOS spelling", "copy BIG\\F0025000.TXT OUT\\COPY.TXT", "F0025000.TXT", "Done."},
    {"properties, lower-case spelling", "properties BIG\\notes.txt", "notes.txt", "File size: 11"},
    {"list, lower-case spelling", "list BIG\\notes.txt", "notes.txt", "lower file"},
    {"copy, lower-case spelling", "copy BIG\\notes.txt OUT\\COPY.TXT", "notes.txt", "Done."},
};

std::string with_directory(std::string line, const std::string& directory) {
    return line.replace(line.find("BIG"), 3, directory) + "\nexit\n";
}

bool make_drive(const std::string& drive) {
    std::filesystem::create_directories(drive + "/OUT");
    bool ok = make_listing_files(drive + "/BIG", 100000) && make_listing_files(drive + "/SMALL", 8);
    for (const char* directory : {"/BIG/", "/SMALL/"}) {
        ok = ok && write_file(drive + directory + "F0025000.TXT", "upper-case file") &&
             write_file(drive + directory + "notes.txt", "lower file\n");
    }
    return ok;
}

bool measure(const LookupCase& lookup, const std::string& binary, const std::string& drive,
             const std::string& work, const Processors& processors) {
    const std::string big_keys = work + "/big.keys";
    const std::string small_keys = work + "/small.keys";
    const std::string exit_keys = work + "/exit.keys";
    write_file(big_keys, with_directory(lookup.line, "BIG"));
    write_file(small_keys, with_directory(lookup.line, "SMALL"));
    write_file(exit_keys, "exit\n");
    if (output_of({binary}, drive, big_keys).find(lookup.expected) == std::string::npos) {
        std::printf("%s: the file was not found\n", lookup.what);
        return false;
    }
    std::vector<SideFigures> runs = run_in_turns(
        {Side{"ondrel", {binary}, drive, big_keys, {}},
         Side{"stat", {"stat", std::string("BIG/") + lookup.host}, drive, "/dev/null", {}},
         Side{"exit", {binary}, drive, exit_keys, {}},
         Side{"small", {binary}, drive, small_keys, {}}},
        processors, 15, 2);
    if (runs.empty()) {
        return false;
    }
    const double ours = runs[0].time().median;
    const double stat = runs[1].time().median;
    const double start = runs[2].time().median;
    std::vector<double> per_round;
    for (std::size_t i = 0; i < runs[0].samples.size(); ++i) {
        per_round.push_back((runs[0].samples[i].seconds - runs[2].samples[i].seconds) /
                            runs[1].samples[i].seconds);
    }
    const Spread spread = spread_of(per_round);
    const double ratio = (ours - start) / stat;
    const bool fast = judged(ratio, spread) <= goal_stat_ratio;
    const double peak_ratio =
        static_cast<double>(runs[0].peak_kib()) / static_cast<double>(runs[3].peak_kib());
    const bool small = peak_ratio <= goal_peak_ratio;
    std::printf(
        "%s in 100,000 entries, %s:\n  ondrel %s\n  stat   %s\n  exit   %s\n"
        "  (ondrel - exit) / stat: of medians %.2fx; per round %.2fx (quartiles %.2f-%.2f); "
        "goal <= %.1fx: %s\n"
        "  peak resident %.2f MiB, %.2f MiB for 10 entries, ratio %.2f, goal <= %.2f: %s\n",
        lookup.what, processors.text().c_str(),
        time_text(runs[0].time(), runs[0].samples.size()).c_str(),
        time_text(runs[1].time(), runs[1].samples.size()).c_str(),
        time_text(runs[2].time(), runs[2].samples.size()).c_str(), ratio, spread.median,
        spread.lower, spread.upper, goal_stat_ratio, fast ? "met" : "MISSED",
        static_cast<double>(runs[0].peak_kib()) / 1024.0,
        static_cast<double>(runs[3].peak_kib()) / 1024.0, peak_ratio, goal_peak_ratio,
        small ? "met" : "MISSED");
    return fast && small;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lookup_bench ONDREL_BINARY\n");
        return 2;
    }
    const std::string binary = std::filesystem::absolute(argv[1]).string();
    const std::string work = make_work_directory("lookup");
    const std::string drive = work + "/drive";
    if (!make_drive(drive)) {
        std::printf("lookup: the fixture could not be made\n");
        remove_tree(work);
        return 1;
    }
    bool met = true;
    for (int count : {1, 2}) {
        const Processors processors = choose_processors(count);
        for (const LookupCase& lookup : cases) {
            met = measure(lookup, binary, drive, work, processors) && met;
        }
    }
    remove_tree(work);
    return met ? 0 : 1;
}
