// "files", "del"/"delete"/"erase", "dir"/"cd"/"exitdir", "curdir" and "rndir" in whole runs of
// the shell on a temporary drive: what the screen shows, what happens to the files, and the
// error that ends the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runtime/number_text.hpp"
#include "support/shell_harness.hpp"

namespace {

using ondrel::testing::banner_text;
using ondrel::testing::ShellHarness;

// The shell writes the time, a blank, the date and then ">" before it reads a line. Comparing
// whole screens with this one text works only while the clock of the harness shows the same second
// at every prompt.
const std::string prompt = "07:05:09 03-09-2003>";

// The screen after the banner.
std::string after_banner(const ShellHarness& harness) {
    // Cuts off the banner after checking it, so that the tests compare only what their own lines
    // wrote. A wrong banner is recorded as a failure but does not stop the test, which is why the
    // cut is limited to the screen's length: substr throws when its start lies past the end.
    std::string screen = harness.screen();
    EXPECT_EQ(screen.substr(0, banner_text().size()), banner_text());
    return screen.substr(std::min(screen.size(), banner_text().size()));
}

// The amount depends on the machine the test runs on, so it is asked from the same DOS the shell
// used instead of being written into the expected text.
std::string free_line(ShellHarness& harness) {
    auto free = harness.dos.free_space(0);
    EXPECT_TRUE(free.ok());
    // The first factor is widened so that the whole product is made in 64 bits. With 512 bytes,
    // 128 sectors and 65535 clusters it is 4294901760, which the next step cuts to 2147483647;
    // with 64 sectors it is 2147450880 and stays as it is.
    std::uint64_t bytes =
        std::uint64_t{free->bytes_per_sector} * free->sectors_per_cluster * free->free_clusters;
    bytes = std::min<std::uint64_t>(bytes, 2147483647U);
    return ondrel::runtime::format_number(static_cast<double>(bytes), 15) + "Bytes free";
}

// The run ended with this error report as its last row.
void expect_error_end(const std::string& screen, int number) {
    // The text after the number matters: without " at" a search for error 5 would also be
    // satisfied by "Error 53". The leading newline demands that the report starts a row.
    const std::string report = "\nError " + std::to_string(number) + " at pgm-ctr: ";
    auto at = screen.rfind(report);
    // A failed ASSERT leaves only this helper; the calling test goes on with its other checks.
    ASSERT_NE(at, std::string::npos) << screen;
    // The search starts one past the newline that opens the report, which it would otherwise find
    // itself. No further newline means that no prompt came after the error.
    EXPECT_EQ(screen.find('\n', at + 1), std::string::npos) << screen;
}

void make_read_only(const ShellHarness& harness, const std::string& name) {
    namespace fs = std::filesystem;
    // Only the write bits are removed, for owner, group and others alike; the file can still be
    // found and read.
    fs::permissions(harness.drive.path() / name,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// "filesx" runs the command because only the left part of the line is compared with the keyword,
// and "files *.txt" still lists A.DOC because the argument is not used as a pattern.
TEST(FilesCommand, ListsEveryEntryWhateverFollowsTheKeyword) {
    for (const char* line : {"files", "files *.txt", "filesx"}) {
        SCOPED_TRACE(line);
        ShellHarness harness;
        harness.drive.write_file("b.txt", "12");
        harness.drive.write_file("A.DOC", "");
        std::filesystem::create_directory(harness.drive.path() / "TOOLS");
        harness.type_lines({line});
        harness.run();
        // The files were made as b.txt, then A.DOC, yet A comes first and the names are in
        // capitals. An entry takes 18 columns: 8 for the name, 4 for the dot and extension, and 6
        // that are blank for a file and hold <DIR> for a directory.
        std::string expected = prompt;
        expected.append(line)
            .append("\n\nA       .DOC      B       .TXT      TOOLS       <DIR>\n")
            .append(free_line(harness))
            .append("\n")
            .append(prompt);
        EXPECT_EQ(after_banner(harness), expected);
    }
}

TEST(FilesCommand, InASubdirectoryAndInAnEmptyRoot) {
    ShellHarness harness;
    std::filesystem::create_directory(harness.drive.path() / "SUB");
    harness.type_lines({"cd sub", "files"});
    harness.run();
    // A subdirectory without files still lists its two dot entries, so it is no error, unlike the
    // empty root below.
    EXPECT_EQ(after_banner(harness), prompt + "cd sub\n" + prompt + "files\n\n" +
                                         "        .   <DIR>         .   <DIR>\n" +
                                         free_line(harness) + "\n" + prompt);

    ShellHarness empty;
    // The second line is there to be left unread: if the error did not end the run, its text would
    // appear on the screen.
    empty.type_lines({"files", "display not reached"});
    empty.run();
    std::string screen = after_banner(empty);
    EXPECT_TRUE(screen.starts_with(prompt + "files\n\n\nError 53")) << screen;
    expect_error_end(screen, 53);
    EXPECT_EQ(screen.find("not reached"), std::string::npos);
}

TEST(DeleteCommands, WhatEachLineDeletes) {
    // A row names only what it checks; files left out of both lists are not looked at.
    struct Case {
        std::string line;
        std::vector<std::string> gone = {};
        std::vector<std::string> kept = {};
        int error = 0;  // the error that ends the run, 0 for none
    };
    // The argument of "del" begins at column 5. "delete a.txt" therefore gives "te a.txt", while
    // "delx", only four characters long, gives the empty argument and fails with 5 just as "del"
    // does.
    const Case cases[] = {
        {.line = "del *.txt", .gone = {"A.TXT", "B.TXT"}, .kept = {"C.DOC"}},
        {.line = "erase a.txt", .gone = {"A.TXT"}, .kept = {"B.TXT", "C.DOC"}},
        {.line = "del c:", .gone = {"A.TXT", "B.TXT", "C.DOC"}, .kept = {"SUB/D.TXT"}},
        {.line = "del sub\\", .gone = {"SUB/D.TXT"}, .kept = {"A.TXT"}},
        {.line = "del sub/", .gone = {"SUB/D.TXT"}, .kept = {"A.TXT"}},
        {.line = "DEL C.DOC", .gone = {"C.DOC"}, .kept = {"A.TXT"}},
        // "delete" also passes the test of "del", whose argument "te a.txt" matches nothing
        // (a blank inside a name is no error to DOS, just a name no file has).
        {.line = "delete a.txt", .kept = {"A.TXT", "B.TXT"}, .error = 53},
        {.line = "del", .kept = {"A.TXT"}, .error = 5},
        {.line = "delx", .kept = {"A.TXT"}, .error = 5},
        {.line = "del *.xyz", .kept = {"A.TXT"}, .error = 53},
        {.line = "erase nodir\\*.*", .kept = {"A.TXT"}, .error = 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each line gets a new drive and a new shell, since a deletion or an error that ends the
        // run would spoil the next row.
        ShellHarness harness;
        for (const char* name : {"A.TXT", "B.TXT", "C.DOC", "SUB/D.TXT"}) {
            harness.drive.write_file(name, "x");
        }
        harness.type_lines({c.line});
        harness.run();
        std::string screen = after_banner(harness);
        if (c.error != 0) {
            expect_error_end(screen, c.error);
        } else {
            // Nothing is written on success.
            EXPECT_EQ(screen, std::string(prompt).append(c.line).append("\n").append(prompt));
        }
        // The files are checked after an error as well, so a failing line must also leave the kept
        // files in place.
        for (const std::string& name : c.gone) {
            EXPECT_FALSE(harness.drive.exists(name)) << name;
        }
        for (const std::string& name : c.kept) {
            EXPECT_TRUE(harness.drive.exists(name)) << name;
        }
    }
}

// The matches are deleted one at a time: A.TXT is gone before B.TXT raises error 75, and C.TXT is
// never reached. Nothing is undone.
TEST(DeleteCommands, ReadOnlyMatchEndsTheRunAfterTheEarlierFilesAreGone) {
    ShellHarness harness;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
        harness.drive.write_file(name, "x");
    }
    make_read_only(harness, "B.TXT");
    harness.type_lines({"del *.*", "display not reached"});
    harness.run();
    std::string screen = after_banner(harness);
    expect_error_end(screen, 75);
    EXPECT_TRUE(screen.starts_with(prompt + "del *.*\n\nError 75")) << screen;
    EXPECT_FALSE(harness.drive.exists("A.TXT"));
    EXPECT_TRUE(harness.drive.exists("B.TXT"));
    EXPECT_TRUE(harness.drive.exists("C.TXT"));
}

TEST(DirectoryCommands, ChangeAndShowTheCurrentDirectory) {
    ShellHarness harness;
    std::filesystem::create_directories(harness.drive.path() / "SUB" / "DEEP");
    harness.type_lines({"curdir", "cd sub", "curdir", "dir deep", "curdir", "cd..", "curdir",
                        "cd ..", "curdir", "exitdir", "curdir"});
    harness.run();
    // "Currend" is the spelling the shell writes, and the comparison is exact. Changes of
    // directory write nothing.
    EXPECT_EQ(after_banner(harness),
              prompt + "curdir\nCurrend directory is C:\\.\n" +                                 //
                  prompt + "cd sub\n" +                                                         //
                  prompt + "curdir\nCurrend directory is C:\\SUB.\n" + prompt + "dir deep\n" +  //
                  prompt + "curdir\nCurrend directory is C:\\SUB\\DEEP.\n" +
                  // "cd.." has the argument ".": no change.
                  prompt + "cd..\n" +  //
                  prompt + "curdir\nCurrend directory is C:\\SUB\\DEEP.\n" + prompt +
                  "cd ..\n" +                                                                  //
                  prompt + "curdir\nCurrend directory is C:\\SUB.\n" + prompt + "exitdir\n" +  //
                  prompt + "curdir\nCurrend directory is C:\\.\n" + prompt);
}

TEST(DirectoryCommands, ErrorsAtTheRoot) {
    // "cd" and "dir" alone hand the empty path to DOS, which knows no such directory.
    const std::vector<std::string> lines = {"exitdir",  "cd ..", "cd missing", "dir s*",
                                            "cd a.txt", "cd",    "dir"};
    // All of these must fail with 76. SUB exists so that "dir s*" has something to match and still
    // fails, which shows that patterns are not expanded; A.TXT shows that a file is no directory.
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        ShellHarness harness;
        harness.drive.write_file("A.TXT", "");
        std::filesystem::create_directory(harness.drive.path() / "SUB");
        harness.type_lines({line});
        harness.run();
        expect_error_end(after_banner(harness), 76);
    }
}

TEST(RndirCommand, WithoutABlankNoNameOfAnEarlierLineIsUsed) {
    // Each run: A.TXT is renamed to B.TXT, B.TXT deleted and A.TXT made again from C.TXT, then
    // a "rndir" without a blank. Both names are empty, as on the first use, so it fails with 53
    // and the new A.TXT is not renamed to B.TXT by the names of the first line.
    const char* lines[] = {"rndir foo.txt", "rndir b.txt", "rndir a.txt", "rndir"};
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        ShellHarness harness;
        harness.drive.write_file("A.TXT", "a");
        harness.drive.write_file("C.TXT", "c");
        harness.type_lines(
            {"rndir a.txt b.txt", "del b.txt", "copy c.txt a.txt", line, "display not reached"});
        harness.run();
        std::string screen = after_banner(harness);
        expect_error_end(screen, 53);
        EXPECT_TRUE(screen.find(prompt + std::string(line) + "\n\nError 53") != std::string::npos)
            << screen;
        EXPECT_EQ(harness.drive.read_file("a.txt"), "c\r\n");
        EXPECT_FALSE(harness.drive.exists("b.txt"));
        EXPECT_FALSE(harness.drive.exists("foo.txt"));
    }
}

TEST(RndirCommand, Errors) {
    struct Case {
        std::string line;
        int error;
    };
    const Case cases[] = {
        {.line = "rndir nospace", .error = 53},  // first use: both names empty
        {.line = "rndir  a.txt", .error = 53},   // empty old name
        {.line = "rndir sub x.txt", .error = 53},
        {.line = "rndir a.txt b.txt", .error = 58},
        {.line = "rndir a.txt *.txt", .error = 64},
        {.line = "rndir a.txt nodir\\c.txt", .error = 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ShellHarness harness;
        harness.drive.write_file("A.TXT", "a");
        harness.drive.write_file("B.TXT", "b");
        std::filesystem::create_directory(harness.drive.path() / "SUB");
        harness.type_lines({c.line});
        harness.run();
        expect_error_end(after_banner(harness), c.error);
        // Whatever the error, both files must keep their own contents; with 58 in particular the
        // existing B.TXT must not be replaced.
        EXPECT_EQ(harness.drive.read_file("A.TXT"), "a");
        EXPECT_EQ(harness.drive.read_file("B.TXT"), "b");
    }
}

}  // namespace
