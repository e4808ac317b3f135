// No name reaches outside drive C:: ".." above the root, a symbolic link on the drive that
// leads outside it (to a file or a directory), and the current directory replaced by such a
// link under the shell's feet. Every attempt ends with a report; nothing outside the drive is
// read, written, created or deleted.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "reliability/fault_support.hpp"
#include "support/shell_harness.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;

TEST(DriveBoundary, NothingOutsideTheDriveIsReached) {
    struct Case {
        const char* name;
        std::string first;  // typed before the drive is changed under the shell
        std::string line;   // typed after
        int error;
    };
    const Case cases[] = {
        {.name = "above the root", .first = "cd \\", .line = "list ..\\secret.txt", .error = 76},
        {.name = "above the root, absolute",
         .first = "cd \\",
         .line = "copy a.txt c:\\..\\made.txt",
         .error = 76},
        {.name = "file link: read", .first = "cd \\", .line = "list pw.txt", .error = 53},
        {.name = "file link: overwrite",
         .first = "cd \\",
         .line = "copy a.txt pw.txt",
         .error = 75},
        {.name = "file link: delete", .first = "cd \\", .line = "del pw.txt", .error = 53},
        {.name = "file link: rename", .first = "cd \\", .line = "rndir pw.txt x.txt", .error = 53},
        {.name = "directory link: enter", .first = "cd \\", .line = "cd out", .error = 76},
        {.name = "directory link: read through",
         .first = "cd \\",
         .line = "list out\\secret.txt",
         .error = 76},
        {.name = "directory link: write through",
         .first = "cd \\",
         .line = "move a.txt out",
         .error = 76},
        {.name = "current directory swapped: read",
         .first = "cd sub",
         .line = "list inner.txt",
         .error = 76},
        {.name = "current directory swapped: write",
         .first = "cd sub",
         .line = "copy c:\\a.txt made.txt",
         .error = 76},
        {.name = "current directory swapped: delete",
         .first = "cd sub",
         .line = "del *.*",
         .error = 76},
        {.name = "current directory swapped: list",
         .first = "cd sub",
         .line = "files",
         .error = 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory outside;
        outside.write_file("SECRET.TXT", "secret\r\n");
        outside.write_file("D/INNER.TXT", "inner\r\n");
        ShellHarness shell;
        shell.drive.write_file("A.TXT", "a\r\n");
        shell.drive.write_file("SUB/INNER.TXT", "inside\r\n");
        fs::create_directory_symlink(outside.path(), shell.drive.path() / "OUT");
        fs::create_symlink(outside.path() / "SECRET.TXT", shell.drive.path() / "PW.TXT");
        HookedKeyboard keys;
        keys.line(c.first)
            .line("files")
            .then([&] {
                fs::remove_all(shell.drive.path() / "SUB");
                fs::create_directory_symlink(outside.path() / "D", shell.drive.path() / "SUB");
            })
            .line(c.line)
            .line("display not reached");
        shell.machine.keyboard = &keys;
        ASSERT_EQ(shell.run(), 0);
        EXPECT_EQ(report_number(last_row(shell.rows())), c.error) << shell.screen();
        for (const std::string& row : shell.rows()) {
            EXPECT_TRUE(row != "secret" && row != "inner") << "read from outside: " << row;
        }
        EXPECT_EQ(outside.read_file("SECRET.TXT"), "secret\r\n");
        EXPECT_EQ(outside.read_file("D/INNER.TXT"), "inner\r\n");
        std::size_t entries = 0;
        for (const auto& entry : fs::recursive_directory_iterator(outside.path())) {
            static_cast<void>(entry);
            ++entries;
        }
        EXPECT_EQ(entries, 3U) << "something was made or removed outside the drive";
        EXPECT_FALSE(fs::exists(shell.drive.path().parent_path() / "MADE.TXT"));
    }
}

}  // namespace
}  // namespace ondrel::testing
