// Names holding a blank through the whole shell on a temporary drive: copy, duplicate, move
// and rndir take the target as everything after the first blank, so their new names may hold
// further blanks; such a file is made under that name on the host, listed as itself and
// named again by the same words. A blank in front is refused; blanks at the end are padding.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/shell_harness.hpp"

namespace {

using ondrel::testing::ShellHarness;

const std::string prompt = "07:05:09 03-09-2003>";

bool any_row_holds(const std::vector<std::string>& rows, const std::string& text) {
    return std::any_of(rows.begin(), rows.end(),
                       [&](const std::string& row) { return row.find(text) != std::string::npos; });
}

TEST(NamesWithBlanks, TheTargetWordsNameOneFileThatIsMadeListedAndNamedAgain) {
    struct Case {
        std::string line;
        std::string host;      // the host file made (or renamed to), from the drive's root
        std::string cell;      // its cell in the listing of its directory, trailing blanks cut
        std::string named_as;  // what "list" is given to show it again
        bool source_stays = true;
    };
    const Case cases[] = {
        {"copy a.txt x y", "x y", "X Y", "x y"},
        {"duplicate a.txt x y.txt", "x y.txt", "X Y     .TXT", "x y.txt"},
        {"copy a.txt x  y", "x  y", "X  Y", "x  y"},
        {"copy a.txt x y ", "x y", "X Y", "x y"},  // the blank at the end pads
        {"copy a.txt abcd efghij.txt", "abcd efg.txt", "ABCD EFG.TXT", "abcd efg.txt"},
        // Cut to 8.3, a field that ends in a blank ends in padding.
        {"copy a.txt a b c d e f.txt", "a b c d.txt", "A B C D .TXT", "a b c d.txt"},
        {"copy a.txt x.ab cd", "x.ab", "X       .AB", "x.ab"},
        {"move a.txt sub dir", "SUB DIR/a.txt", "A       .TXT", "sub dir\\a.txt"},
        {"move a.txt sub dir\\", "SUB DIR/a.txt", "A       .TXT", "sub dir\\a.txt"},
        {"rndir a.txt b c", "b c", "B C", "b c", false},
        {"rndir a.txt b c.txt", "b c.txt", "B C     .TXT", "b c.txt", false},
        {"rndir a.txt sub dir\\n m", "SUB DIR/n m", "N M", "sub dir\\n m", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        ShellHarness shell;
        shell.drive.write_file("A.TXT", "first\r\nsecond\r\n");
        std::filesystem::create_directory(shell.drive.path() / "SUB DIR");
        const bool in_sub = test.host.starts_with("SUB DIR/");
        shell.type_lines({test.line, in_sub ? "cd sub dir" : "curdir", "files", "cd \\",
                          "list " + test.named_as});
        shell.run();
        std::vector<std::string> rows = shell.rows();
        while (!rows.empty() && rows.back().empty()) {
            rows.pop_back();
        }
        EXPECT_EQ(shell.drive.read_file(test.host), "first\r\nsecond\r\n") << shell.screen();
        EXPECT_EQ(shell.drive.exists("A.TXT"), test.source_stays);
        EXPECT_TRUE(any_row_holds(rows, test.cell)) << shell.screen();
        // Listed again by the same words, and no error ends the run.
        auto listed = std::find(rows.begin(), rows.end(), prompt + "list " + test.named_as);
        ASSERT_NE(listed, rows.end()) << shell.screen();
        EXPECT_EQ(std::vector<std::string>(listed + 1, rows.end()),
                  (std::vector<std::string>{"first", "second", prompt}));
    }
}

TEST(NamesWithBlanks, ABlankInFrontIsRefused) {
    const struct {
        std::string line;
        int error;
    } cases[] = {
        {"copy a.txt  x", 75},
        {"duplicate a.txt  x y", 75},
        {"rndir a.txt  b", 58},  // a rename refused for access
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.line);
        ShellHarness shell;
        shell.drive.write_file("A.TXT", "a\r\n");
        shell.type_lines({test.line});
        shell.run();
        const std::string screen = shell.screen();
        EXPECT_NE(screen.find("\nError " + std::to_string(test.error) + " at pgm-ctr: "),
                  std::string::npos)
            << screen;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(shell.drive.path())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"A.TXT"});
    }
}

TEST(NamesWithBlanks, HostNamesWithBlanksAreListedAsThemselvesOnlyWhenTheyAreDosNames) {
    ShellHarness shell;
    for (const char* name : {"MY FILE.TXT", "your file.txt", "TOO LONG NAME.TXT", "X .TXT"}) {
        shell.drive.write_file(name, "");
    }
    shell.type_lines({"files"});
    shell.run();
    EXPECT_TRUE(any_row_holds(shell.rows(),
                              "MY FILE .TXT      TOOLON~1.TXT      X~1     .TXT"
                              "      YOURFI~1.TXT"))
        << shell.screen();
}

}  // namespace
