// Disk images as drives, headless, start to end: "files" of a 10,000-entry directory on an
// image against mdir of the same directory on the same image (goal at most 1.0x); "copy" of a
// 10 MB text file out of an image against the same copy between two host directories (goal at
// most 1.15x); and the peak resident size of that listing on a 64 MiB image and on a 4 GiB one
// (goal: the listing's memory follows the directory, not the image: at most 1 MiB more).
// The images are made by mkfs.fat and filled by mtools. Usage: image_bench ONDREL_BINARY
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "side_by_side.hpp"

namespace {

using namespace ondrel::bench;

constexpr double goal_mdir_ratio = 1.0;
constexpr double goal_copy_ratio = 1.15;
constexpr double goal_extra_mib = 1.0;
constexpr int entries = 10000;
constexpr int lines = 10 * 1024 * 1024 / 82;

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// mtools read no configuration of the user's here.
std::vector<std::string> mtools(const std::string& command, const std::string& image,
                                std::vector<std::string> rest) {
    std::vector<std::string> words = {"env", "MTOOLSRC=/dev/null", command, "-i", image};
    words.insert(words.end(), rest.begin(), rest.end());
    return words;
}

// An image of kilobytes with DIR holding the 10,000 empty files of names.
bool make_listing_image(const std::string& work, const std::string& image,
                        const std::string& options, long kilobytes) {
    output_of({"sh", "-c",
               "mkfs.fat " + options + " -C '" + image + "' " + std::to_string(kilobytes) +
                   " >/dev/null"},
              work, "/dev/null");
    output_of(mtools("mmd", image, {"::DIR"}), work, "/dev/null");
    std::vector<std::string> copy = mtools("mcopy", image, {});
    for (int i = 1; i <= entries; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.TXT", i);
        copy.push_back(work + "/names/" + name);
    }
    copy.push_back("::DIR");
    output_of(copy, work, "/dev/null");
    const std::string listed = output_of(mtools("mdir", image, {"-b", "::DIR"}), work, "/dev/null");
    int count = 0;
    for (std::size_t at = 0; (at = listed.find("F0", at)) != std::string::npos; ++at) {
        ++count;
    }
    return count == entries;
}

int names_listed(const std::string& transcript) {
    int count = 0;
    for (std::size_t at = 0; (at = transcript.find("F0", at)) != std::string::npos; ++at) {
        ++count;
    }
    return count;
}

// files on the small image against mdir, and the listing's peak on the small and large one.
bool listing_figures(const std::string& binary, const std::string& work) {
    const std::string small = work + "/small.img";
    const std::string large = work + "/large.img";
    const std::string keys = work + "/files.keys";
    if (!make_listing_image(work, small, "-F 16", 65536) ||
        !make_listing_image(work, large, "-F 32", 4L * 1024 * 1024) ||
        !write_file(keys, "cd dir\nfiles\nexit\n")) {
        std::printf("image: the images could not be made\n");
        return false;
    }
    if (names_listed(output_of({binary, "--drive", "C=" + small}, work, keys)) != entries) {
        std::printf("image: files did not list the whole directory\n");
        return false;
    }
    const Processors one = choose_processors(1);
    std::vector<SideFigures> runs =
        run_in_turns({Side{"ondrel", {binary, "--drive", "C=" + small}, work, keys, {}},
                      Side{"mdir", mtools("mdir", small, {"::DIR"}), work, "/dev/null", {}},
                      Side{"ondrel", {binary, "--drive", "C=" + large}, work, keys, {}}},
                     one, 31, 3);
    if (runs.empty()) {
        return false;
    }
    const bool faster = report_ratio("files of 10,000 entries on an image against mdir of them",
                                     one, runs[0], "ondrel", runs[1], "mdir  ", goal_mdir_ratio);
    const double extra_mib = (runs[2].peak_kib() - runs[0].peak_kib()) / 1024.0;
    std::printf(
        "peak resident size of that listing: %ld KiB on a 64 MiB image, %ld KiB on a 4 GiB "
        "one: %.2f MiB more, goal at most %.2f MiB: %s\n",
        runs[0].peak_kib(), runs[2].peak_kib(), extra_mib, goal_extra_mib,
        extra_mib <= goal_extra_mib ? "met" : "MISSED");
    return faster && extra_mib <= goal_extra_mib;
}

// The copy out of an image against the same copy between two host directories.
bool copy_figures(const std::string& binary, const std::string& work) {
    const std::string out = work + "/out";
    const std::string source = work + "/source";
    const std::string image = work + "/copy.img";
    const std::string keys = work + "/copy.keys";
    std::filesystem::create_directory(out);
    std::filesystem::create_directory(source);
    output_of({"sh", "-c", "mkfs.fat -F 16 -C '" + image + "' 65536 >/dev/null"}, work,
              "/dev/null");
    if (!make_text_file(source + "/BIG.TXT", lines) ||
        !write_file(keys, "copy a:big.txt out.txt\nexit\n")) {
        return false;
    }
    output_of(mtools("mcopy", image, {source + "/BIG.TXT", "::BIG.TXT"}), work, "/dev/null");
    const std::string text = contents(source + "/BIG.TXT");
    const std::vector<std::string> from_image = {binary, "--drive", "C=" + out, "--drive",
                                                 "A=" + image};
    const std::vector<std::string> from_host = {binary, "--drive", "C=" + out, "--drive",
                                                "A=" + source};
    bool met = true;
    for (int count : {1, 2}) {
        const Processors processors = choose_processors(count);
        std::vector<SideFigures> runs = run_in_turns(
            {Side{"image", from_image, work, keys, {}}, Side{"host", from_host, work, keys, {}}},
            processors, 21, 2);
        met = !runs.empty() &&
              report_ratio("copy of " + std::to_string(text.size()) +
                               " bytes out of an image against between host directories",
                           processors, runs[0], "image", runs[1], "host ", goal_copy_ratio) &&
              met;
    }
    output_of(from_image, work, keys);
    if (contents(out + "/out.txt") != text) {
        std::printf("image: the copy out of the image differs from its source\n");
        met = false;
    }
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: image_bench ONDREL_BINARY\n");
        return 2;
    }
    // mkfs.fat lives in the system folders, which a user's PATH may lack.
    const char* path = std::getenv("PATH");
    ::setenv("PATH", (std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin").c_str(), 1);
    const std::string binary = std::filesystem::absolute(argv[1]).string();
    const std::string work = make_work_directory("image");
    std::filesystem::create_directory(work + "/names");
    for (int i = 1; i <= entries; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%07d.TXT", i);
        std::ofstream(work + "/names/" + name);
    }
    const bool listing = listing_figures(binary, work);
    const bool copy = copy_figures(binary, work);
    remove_tree(work);
    return listing && copy ? 0 : 1;
}
