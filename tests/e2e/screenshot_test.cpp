// The picture at the top of README is what the program draws today: the committed SVG and one
// made now by `make screenshot`'s script hold the same glyphs in the same cells, apart from
// what changes from run to run (the digits of the clock and of sizes; the free space row).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

#include "support/program_run.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The screen an SVG shows, row by row, from its glyph elements: digits read as "#", and the
// free-space row, whose width depends on the disk, left out.
std::map<int, std::string> shown_rows(const std::string& svg) {
    std::map<int, std::map<int, std::string>> cells;
    static const std::regex glyph(R"re(<text x="(\d+)" y="(\d+)">([^<]*)</text>)re");
    for (std::sregex_iterator it(svg.begin(), svg.end(), glyph), end; it != end; ++it) {
        std::string text = (*it)[3];
        if (text.size() == 1 && text[0] >= '0' && text[0] <= '9') {
            text = "#";
        }
        cells[std::stoi((*it)[2])][std::stoi((*it)[1])] = text;
    }
    std::map<int, std::string> rows;
    for (const auto& [y, row] : cells) {
        std::string line;    // each glyph with its x
        std::string glyphs;  // the glyphs alone
        for (const auto& [x, text] : row) {
            line += std::to_string(x) + ":" + text + " ";
            glyphs += text;
        }
        if (!glyphs.ends_with("#Bytesfree")) {
            rows[y] = line;
        }
    }
    return rows;
}

TEST(Screenshot, CommittedPictureShowsWhatTheProgramDrawsNow) {
    const fs::path source = ONDREL_SOURCE_DIR;
    TemporaryDirectory work;
    const fs::path fresh = work.path() / "screen.svg";
    const ProgramOutcome made = run_program(
        {.program = (source / "tools" / "screenshot.sh").string(),
         .arguments = {ONDREL_BINARY, (source / "sample" / "drive-c").string(), fresh.string()}});
    ASSERT_EQ(made.status, 0) << made.errors;
    auto now = shown_rows(file_text(fresh));
    ASSERT_GT(now.size(), 10u) << "the banner, a listing and a report";
    EXPECT_EQ(shown_rows(file_text(source / "docs" / "screen.svg")), now)
        << "docs/screen.svg is out of date: run make screenshot";
}

}  // namespace
}  // namespace ondrel::testing
