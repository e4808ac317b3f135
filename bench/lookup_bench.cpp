// One name in a directory of 100,000 entries against the same command on the same name in a
// directory of 10 entries: "properties", "copy" and "del" of one file, headless, start to end,
// the two sides in turns. The names are held on the host in upper case (F0025000.TXT, as DOS
// programs write them) or in lower case (readme.txt, notes.txt, as this shell and most host
// programs do) and typed in upper, lower and mixed case, of 1 to 8 letters with an extension.
// Goals: at most 2.0x the small directory's time, and a peak resident size as for the small
// directory (at most 10 % above it). "list" is left out: its pause after the text is the same
// busy time on both sides and would hide the lookup. Usage: lookup_bench ONDREL_BINARY
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "side_by_side.hpp"

namespace {

using namespace ondrel::bench;

constexpr double goal_ratio = 2.0;
constexpr double goal_peak_ratio = 1.1;

struct HostFile {
    const char* name;
    const char* text;
};

// Beside the fixture's names in each directory (F0025000.TXT is one of them).
constexpr HostFile host_files[] = {
    {"F0025000.TXT", "upper-case file"}, {"readme.txt", "lower-case readme\n"},
    {"notes.txt", "lower notes\n"},      {"a.c", "one letter\n"},
    {"notebook.txt", "eight letters\n"},
};

struct LookupCase {
    const char* line;      // typed at the prompt, with BIG standing for the directory
    const char* host;      // the file's host name
    const char* expected;  // in the transcript when the right file was found, or null
};

constexpr LookupCase cases[] = {
    {"properties BIG\\F0025000.TXT", "F0025000.TXT", "File size: 15"},
    {"properties BIG\\f0025000.txt", "F0025000.TXT", "File size: 15"},
    {"properties BIG\\readme.txt", "readme.txt", "File size: 18"},
    {"properties BIG\\README.TXT", "readme.txt", "File size: 18"},
    {"properties BIG\\NoTeS.tXt", "notes.txt", "File size: 12"},
    {"properties BIG\\A.C", "a.c", "File size: 11"},
    {"properties BIG\\NoteBook.Txt", "notebook.txt", "File size: 14"},
    {"copy BIG\\F0025000.TXT OUT\\COPY.TXT", "F0025000.TXT", "Done."},
    {"copy BIG\\readme.txt OUT\\COPY.TXT", "readme.txt", "Done."},
    {"copy BIG\\Notes.Txt OUT\\COPY.TXT", "notes.txt", "Done."},
    {"del BIG\\F0025000.TXT", "F0025000.TXT", nullptr},
    {"del BIG\\readme.txt", "readme.txt", nullptr},
    {"del BIG\\NOTES.TXT", "notes.txt", nullptr},
};

std::string with_directory(std::string line, const std::string& directory) {
    return line.replace(line.find("BIG"), 3, directory) + "\nexit\n";
}

bool put_host_files(const std::string& directory) {
    bool ok = true;
    for (const HostFile& file : host_files) {
        ok = ok && write_file(directory + "/" + file.name, file.text);
    }
    return ok;
}

bool make_drive(const std::string& drive) {
    std::filesystem::create_directories(drive + "/OUT");
    return make_listing_files(drive + "/BIG", 100000) && make_listing_files(drive + "/SMALL", 5) &&
           put_host_files(drive + "/BIG") && put_host_files(drive + "/SMALL");
}

// The command did its work: the text it shows, or for del the file gone.
bool answered(const LookupCase& lookup, const std::string& binary, const std::string& drive,
              const std::string& keys, const std::string& directory) {
    const std::string transcript = output_of({binary}, drive, keys);
    if (lookup.expected != nullptr) {
        return transcript.find(lookup.expected) != std::string::npos;
    }
    const bool gone = !std::filesystem::exists(drive + "/" + directory + "/" + lookup.host);
    return put_host_files(drive + "/" + directory) && gone;
}

bool measure(const LookupCase& lookup, const std::string& binary, const std::string& drive,
             const std::string& work, const Processors& processors) {
    const std::string big_keys = work + "/big.keys";
    const std::string small_keys = work + "/small.keys";
    write_file(big_keys, with_directory(lookup.line, "BIG"));
    write_file(small_keys, with_directory(lookup.line, "SMALL"));
    if (!answered(lookup, binary, drive, big_keys, "BIG") ||
        !answered(lookup, binary, drive, small_keys, "SMALL")) {
        std::printf("%s: the file was not found\n", lookup.line);
        return false;
    }
    // A del takes the file away: each run finds it made again, untimed.
    std::function<bool()> big_prepare;
    std::function<bool()> small_prepare;
    if (lookup.expected == nullptr) {
        big_prepare = [&drive] { return put_host_files(drive + "/BIG"); };
        small_prepare = [&drive] { return put_host_files(drive + "/SMALL"); };
    }
    std::vector<SideFigures> runs =
        run_in_turns({Side{"big", {binary}, drive, big_keys, big_prepare},
                      Side{"small", {binary}, drive, small_keys, small_prepare}},
                     processors, 21, 3);
    // The last run of a del took the file away.
    if (!put_host_files(drive + "/BIG") || !put_host_files(drive + "/SMALL") || runs.empty()) {
        return false;
    }
    const std::string what = std::string("\"") + lookup.line + "\" (host name " + lookup.host +
                             ") in 100,000 entries against 10";
    const bool fast = report_ratio(what, processors, runs[0], "big", runs[1], "small", goal_ratio);
    const double peak_ratio =
        static_cast<double>(runs[0].peak_kib()) / static_cast<double>(runs[1].peak_kib());
    const bool small = peak_ratio <= goal_peak_ratio;
    std::printf("  peak resident %.2f MiB, %.2f MiB for 10 entries, ratio %.2f, goal <= %.2f: %s\n",
                static_cast<double>(runs[0].peak_kib()) / 1024.0,
                static_cast<double>(runs[1].peak_kib()) / 1024.0, peak_ratio, goal_peak_ratio,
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
