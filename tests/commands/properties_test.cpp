// Both "properties" reports in whole runs of the shell: the sizes in the 15- and 7-digit number
// forms, the 16-bit overflow after the "Filename:" line, the attribute line for the exact
// values 0, 1, 2 and 32 only, the file a missing name leaves behind, and the errors.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <filesystem>
#include <string>

#include "support/shell_harness.hpp"

namespace {

using ondrel::testing::banner_text;
using ondrel::testing::ShellHarness;

const std::string prompt = "07:05:09 03-09-2003>";

// Checks that the screen opens with the banner and returns what follows it, so that the tests can
// spell out their own rows alone.
std::string after_banner(const ShellHarness& harness) {
    std::string screen = harness.screen();
    EXPECT_TRUE(screen.starts_with(banner_text())) << screen;
    // The check above does not stop the test, so the start is held to the screen's length; substr
    // would throw on a screen shorter than the banner.
    return screen.substr(std::min(screen.size(), banner_text().size()));
}

// Checks that the report stands on the last row of the screen, which means no prompt came after
// it. The assertion leaves just this helper, and the calling test goes on.
void expect_error_end(const std::string& screen, int number) {
    const std::string report = "\nError " + std::to_string(number) + " at pgm-ctr: ";
    auto at = screen.rfind(report);
    ASSERT_NE(at, std::string::npos) << screen;
    // Starts one past the match, because the report text itself begins with a line end.
    EXPECT_EQ(screen.find('\n', at + 1), std::string::npos) << screen;
}

TEST(PropertiesCommand, BothReportsForEachSize) {
    struct Case {
        std::size_t size;
        std::string first_size;   // the first report's size line, trailing blanks removed
        std::string second_size;  // the second report's
    };
    // 32767 is the largest signed 16-bit number and so the last size that both reports can show.
    const Case cases[] = {
        {.size = 0, .first_size = "File size:  0 .", .second_size = "File size: 0"},
        {.size = 1234, .first_size = "File size:  1234 .", .second_size = "File size: 1234"},
        {.size = 32767, .first_size = "File size:  32767 .", .second_size = "File size: 32767"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ShellHarness harness;
        harness.drive.write_file("README.TXT", std::string(c.size, 'x'));
        harness.type_lines({"properties readme.txt"});
        harness.run();
        EXPECT_EQ(after_banner(harness), prompt + "properties readme.txt\n" +
                                             "Name of file: readme.txt.\n" + c.first_size + "\n" +
                                             "Filename: readme.txt\n" + c.second_size + "\n" +
                                             "readme.txt is archive.\n" + prompt);
        // The command opens the file to measure it, so the length is read again to show that
        // nothing was cut or added.
        EXPECT_EQ(harness.drive.read_file("README.TXT").size(), c.size);
    }
}

TEST(PropertiesCommand, SizeBeyond16BitsIsError6AfterTheFilenameLine) {
    ShellHarness harness;
    // One byte more than the largest size above. The first report still shows 32768, and the
    // second stops between its name line and its size line.
    harness.drive.write_file("BIG.DAT", std::string(32768, 'x'));
    harness.type_lines({"properties big.dat", "display not reached"});
    harness.run();
    std::string screen = after_banner(harness);
    EXPECT_TRUE(screen.starts_with(prompt + "properties big.dat\n" + "Name of file: big.dat.\n" +
                                   "File size:  32768 .\n" + "Filename: big.dat\n" +
                                   "\nError 6 at pgm-ctr: "))
        << screen;
    // Had the shell gone on to "display not reached", further rows would follow the report and
    // this would fail.
    expect_error_end(screen, 6);
    EXPECT_EQ(harness.drive.read_file("BIG.DAT").size(), 32768U);
}

TEST(PropertiesCommand, MissingFileIsCreatedEmpty) {
    ShellHarness harness;
    harness.type_lines({"properties new.txt"});
    harness.run();
    EXPECT_EQ(after_banner(harness),
              prompt + "properties new.txt\n" + "Name of file: new.txt.\nFile size:  0 .\n" +
                  "Filename: new.txt\nFile size: 0\n" + "new.txt is archive.\n" + prompt);
    EXPECT_TRUE(harness.drive.exists("new.txt"));
    EXPECT_EQ(harness.drive.read_file("new.txt"), "");
}

TEST(PropertiesCommand, AttributeLineOnlyForTheExactValues) {
    struct Case {
        const char* stored;  // user.DOSATTRIB text; empty for none
        bool read_only;
        std::string line;  // the attribute line; empty for none
    };
    // The line depends on the whole value, not on single bits. With nothing stored a file counts
    // as archive, 32; taking away its write permission adds 1, and 33 has no line. Likewise 0x22
    // is 32 + 2, archive and hidden together, and gets no line although each of the two alone has
    // one.
    const Case cases[] = {
        {.stored = "0x0", .read_only = false, .line = "f.txt is normal.\n"},
        {.stored = "0x1", .read_only = true, .line = "f.txt is read only.\n"},
        {.stored = "0x2", .read_only = false, .line = "f.txt is hidden.\n"},
        {.stored = "", .read_only = false, .line = "f.txt is archive.\n"},
        {.stored = "", .read_only = true, .line = ""},       // 33
        {.stored = "0x22", .read_only = false, .line = ""},  // 34
        {.stored = "0x4", .read_only = false, .line = ""},   // system
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.read_only ? " read-only" : ""));
        ShellHarness harness;
        harness.drive.write_file("F.TXT", "abc");
        const auto path = harness.drive.path() / "F.TXT";
        // The text is stored without its closing null. An empty string skips the call, so the file
        // keeps no attribute at all.
        if (*c.stored != '\0' && ::setxattr(path.c_str(), "user.DOSATTRIB", c.stored,
                                            std::char_traits<char>::length(c.stored), 0) != 0) {
            // Leaves the whole test, so the cases after this one are not run either.
            GTEST_SKIP() << "no extended attributes on the temporary folder";
        }
        if (c.read_only) {
            namespace fs = std::filesystem;
            // The write bits go for owner, group and others alike. This comes after the attribute
            // is stored, while the file is still writable.
            fs::permissions(
                path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                fs::perm_options::remove);
        }
        harness.type_lines({"properties f.txt"});
        harness.run();
        // A read-only file is opened for reading and reported like any other.
        EXPECT_EQ(after_banner(harness), prompt + "properties f.txt\n" +
                                             "Name of file: f.txt.\nFile size:  3 .\n" +
                                             "Filename: f.txt\nFile size: 3\n" + c.line + prompt);
        EXPECT_EQ(harness.drive.read_file("F.TXT"), "abc");
    }
}

TEST(PropertiesCommand, NameErrors) {
    struct Case {
        std::string line;
        std::string shown;  // what the run shows before the report
        int error;
    };
    // Each case shows the name line first, so the name is echoed before it is tried. A missing
    // directory is error 76, unlike a missing file, which would be created. No name, with or
    // without the blank, gives the same error 64 as a wildcard.
    const Case cases[] = {
        {.line = "properties", .shown = "Name of file: .\n", .error = 64},
        {.line = "properties ", .shown = "Name of file: .\n", .error = 64},
        {.line = "properties *.txt", .shown = "Name of file: *.txt.\n", .error = 64},
        {.line = "properties nodir\\a.txt", .shown = "Name of file: nodir\\a.txt.\n", .error = 76},
        {.line = "properties null:", .shown = "Name of file: null:.\n", .error = 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ShellHarness harness;
        harness.type_lines({c.line});
        harness.run();
        std::string screen = after_banner(harness);
        // The screen rows lose their trailing blanks.
        std::string entry = c.line.substr(0, c.line.find_last_not_of(' ') + 1);
        // The number ends this prefix, so "Error 6" would also match the start of "Error 64". The
        // helper below closes that gap by looking for the number with " at pgm-ctr: " behind it.
        EXPECT_TRUE(screen.starts_with(prompt + entry + "\n" + c.shown + "\nError " +
                                       std::to_string(c.error)))
            << screen;
        expect_error_end(screen, c.error);
    }
}

}  // namespace
