// The files the shell's commands make, as the host and the programs that `run` starts see
// them: each made under its DOS name in lower case (an existing spelling kept when written
// over), found by a launched program under the lower-cased name it is given, one file after
// that program appended to it, and archive stored in user.DOSATTRIB.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/shell_harness.hpp"

namespace {

using ondrel::platform::Environment;
using ondrel::testing::ShellHarness;

// The host names of a directory that spell dos_name in some case.
std::vector<std::string> spellings_of(const std::filesystem::path& directory,
                                      const std::string& dos_name) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (upper == dos_name) {
            found.push_back(name);
        }
    }
    return found;
}

std::string stored_value(const std::filesystem::path& path) {
    char value[64] = {};
    const ssize_t length = ::getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    return length < 0 ? "none" : std::string(value, static_cast<std::size_t>(length));
}

// Whether files in the folder can carry user extended attributes.
bool keeps_user_xattrs(const ondrel::testing::TemporaryDirectory& folder) {
    folder.write_file("probe", "");
    const std::filesystem::path probe = folder.path() / "probe";
    const bool kept = ::setxattr(probe.c_str(), "user.DOSATTRIB", "0x20", 4, 0) == 0;
    std::filesystem::remove(probe);
    return kept;
}

// A DOS name as its cell in a listing: the name padded to eight, then the extension.
std::string listing_cell(const std::string& dos_name) {
    const std::size_t dot = dos_name.find('.');
    if (dot == std::string::npos) {
        return dos_name;
    }
    std::string cell = dos_name.substr(0, dot);
    cell.resize(8, ' ');
    return cell + dos_name.substr(dot);
}

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(CreatedFiles, MadeInLowerCaseFoundByTheirProgramsAndArchiveOnBothSides) {
    struct Case {
        const char* line;
        const char* folder;    // "" for the root, else the host folder the entry lands in
        const char* dos_name;  // the entry's DOS name in that folder
        const char* host;      // its host name afterwards
        const char* typed;     // how a launched program is given its path; "" for none
        bool created = true;   // made by a create (archive stored)
        const char* contents = "one\r\n";
    };
    const Case cases[] = {
        {"copy a.txt b.txt", "", "B.TXT", "b.txt", "b.txt"},
        {"duplicate a.txt new.dat", "", "NEW.DAT", "new.dat", "new.dat"},
        {"move a.txt sub", "sub", "A.TXT", "a.txt", "sub/a.txt"},
        {"print a.txt", "", "LPTR", "lptr", "lptr"},
        {"properties fresh.txt", "", "FRESH.TXT", "fresh.txt", "fresh.txt", true, ""},
        {"COPY A.TXT LOUD.TXT", "", "LOUD.TXT", "loud.txt", "loud.txt"},
        // Written over: the spelling it has on the host stays, and no twin is made.
        {"copy a.txt old.txt", "", "OLD.TXT", "OLD.TXT", "", false},
        {"copy a.txt mixed.txt", "", "MIXED.TXT", "Mixed.Txt", "", false},
        // Renamed: the new name is made in lower case; the file keeps its attribute.
        {"rndir a.txt renamed.txt", "", "RENAMED.TXT", "renamed.txt", "renamed.txt", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        ShellHarness harness;
        harness.test.environment =
            Environment({"PATH=/usr/local/bin:/usr/bin:/bin", "COMSPEC=/bin/sh"});
        const bool xattrs = keeps_user_xattrs(harness.drive);
        harness.drive.write_file("A.TXT", "one\r\n");
        harness.drive.write_file("OLD.TXT", "old\r\n");
        harness.drive.write_file("Mixed.Txt", "mixed\r\n");
        harness.drive.write_file("sub/KEEP", "");
        std::vector<std::string> lines = {test.line};
        const bool launched = *test.typed != '\0';
        if (launched) {
            // A program reads it by the name it is given, then appends a line to it.
            lines.push_back(std::string("run cat ") + test.typed);
            lines.push_back(std::string("run printf 'two\\r\\n' >> ") + test.typed);
        }
        lines.push_back(*test.folder != '\0' ? "cd sub" : "curdir");
        lines.push_back("files");
        harness.type_lines(lines);
        EXPECT_EQ(harness.run(), 0);
        const std::string screen = harness.screen();
        EXPECT_EQ(screen.find("Error"), std::string::npos) << screen;
        const std::filesystem::path folder = harness.drive.path() / test.folder;
        EXPECT_EQ(spellings_of(folder, test.dos_name), std::vector<std::string>{test.host});
        // Listed once, under its own name: no alias of a twin.
        EXPECT_EQ(count_of(screen, listing_cell(test.dos_name)), 1U) << screen;
        EXPECT_EQ(screen.find('~'), std::string::npos) << screen;
        const std::filesystem::path host = folder / test.host;
        if (launched) {
            EXPECT_EQ(harness.drive.read_file(
                          std::filesystem::relative(host, harness.drive.path()).generic_string()),
                      std::string(test.contents) + "two\r\n");
            if (*test.contents != '\0') {
                EXPECT_EQ(count_of(screen, "\none\n"), 1U) << "cat showed nothing\n" << screen;
            }
        }
        if (test.created && xattrs) {
            EXPECT_EQ(stored_value(host), "0x20");
        }
    }
}

}  // namespace
