// No name reaches outside drive C:: ".." above the root, a symbolic link on the drive that
// leads outside it (to a file or a directory), the current directory replaced by such a link
// under the shell's feet, and links that change between two commands: re-pointed by another
// program, or moved by the shell's own rndir to where their relative target leads out. Every
// attempt ends with a report; nothing outside the drive is read, written, created or deleted.
// Each case runs with the kernel's resolution and with the walk that stands in for it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/files/dos_syscall_filter.hpp"
#include "reliability/fault_support.hpp"
#include "support/shell_harness.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;

// Runs whole shell sessions on a temporary drive whose links lead, or come to lead, to files
// beside it. Each case builds fresh directories, queues typed lines in a HookedKeyboard, and may
// change the drive from a hook between two of those lines. After the run, the first two tests
// compare the report on the last screen row, look for outside text on the screen, and use
// entries_below to show that nothing was added or removed outside. That count takes a link as one
// entry and does not descend through it. The last test checks instead that the shell can leave a
// directory whose link has gone astray.
std::size_t entries_below(const fs::path& directory) {
    std::size_t entries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        static_cast<void>(entry);
        ++entries;
    }
    return entries;
}

// The old link has to go first, because create_symlink fails on a name that exists. Removing it
// takes away the link only and leaves its target alone.
void repoint(const fs::path& link, const fs::path& target) {
    fs::remove(link);
    fs::create_symlink(target, link);
}

TEST(DriveBoundary, NothingOutsideTheDriveIsReached) {
    struct Case {
        const char* name;
        std::string first;  // typed before the drive is changed under the shell
        std::string line;   // typed after
        // The number expected in the report on the last screen row.
        int error;
    };
    // The number depends on which part of the name leads out: 76 for a directory on the way or a
    // climb above the root, 53 for a file link that is read, deleted or renamed, and 75 for a file
    // link used as the target of a copy.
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
    for (const int answer : openat2_answers) {
        SCOPED_TRACE(answer);
        // The whole table runs once for each answer; a false result means the filter was not
        // installed, so the cases prove nothing for that answer.
        EXPECT_TRUE(run_with_openat2_answer(answer, [&] {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                TemporaryDirectory outside;
                outside.write_file("SECRET.TXT", "secret\r\n");
                // Has the same name as the drive's own SUB/INNER.TXT but other text, so after the
                // swap a read that went through the link would show "inner" instead of "inside".
                outside.write_file("D/INNER.TXT", "inner\r\n");
                ShellHarness shell;
                shell.drive.write_file("A.TXT", "a\r\n");
                shell.drive.write_file("SUB/INNER.TXT", "inside\r\n");
                fs::create_directory_symlink(outside.path(), shell.drive.path() / "OUT");
                fs::create_symlink(outside.path() / "SECRET.TXT", shell.drive.path() / "PW.TXT");
                HookedKeyboard keys;
                // The first command and "files" run while SUB is still a real directory, so the
                // shell has already used its current directory when the hook replaces it. The swap
                // is done in every case, also where SUB plays no part.
                keys.line(c.first)
                    .line("files")
                    .then([&] {
                        // The directory must be gone before a link can take its name.
                        fs::remove_all(shell.drive.path() / "SUB");
                        fs::create_directory_symlink(outside.path() / "D",
                                                     shell.drive.path() / "SUB");
                    })
                    .line(c.line)
                    .line("display not reached");
                shell.machine.keyboard = &keys;
                ASSERT_EQ(shell.run(), 0);
                // The line queued after the tested one would print "not reached"; finding the
                // report on the last row shows that the shell stopped there.
                EXPECT_EQ(report_number(last_row(shell.rows())), c.error) << shell.screen();
                for (const std::string& row : shell.rows()) {
                    EXPECT_TRUE(row != "secret" && row != "inner") << "read from outside: " << row;
                }
                EXPECT_EQ(outside.read_file("SECRET.TXT"), "secret\r\n");
                EXPECT_EQ(outside.read_file("D/INNER.TXT"), "inner\r\n");
                // The three are SECRET.TXT, D and D/INNER.TXT.
                EXPECT_EQ(entries_below(outside.path()), 3U)
                    << "something was made or removed outside the drive";
                // The copy to c:\..\made.txt would land in the drive's parent, which the count of
                // the other directory does not cover.
                EXPECT_FALSE(fs::exists(shell.drive.path().parent_path() / "MADE.TXT"));
            }
        })) << "no system-call filter could be installed";
    }
}

// The drive is made inside a directory of the test's own (outer), so that a link whose
// relative target climbs one level too far meets outer/x.txt "beside the drive".
TEST(DriveBoundary, LinksThatChangeBetweenTwoCommandsAreFollowedOnlyWhileInside) {
    using Action = std::function<void(const fs::path& drive, const fs::path& outer)>;
    struct Case {
        const char* name;
        std::vector<std::string> before;  // typed and carried out first
        Action change;                    // then done on the host, if set
        std::string line;
        int error;
    };
    // The link's target is ../../x.txt. From a/b that is the drive's own x.txt, but from sub it
    // climbs one level too far and reaches outer/x.txt. The file q.txt is deleted first to free
    // the name for the link.
    const std::vector<std::string> move_link_out = {"del sub\\q.txt",
                                                    "rndir a\\b\\lnk.txt sub\\q.txt"};
    const Action link_file_out = [](const fs::path& drive, const fs::path& outer) {
        repoint(drive / "LF.TXT", outer / "x.txt");
    };
    const Action link_directory_out = [](const fs::path& drive, const fs::path& outer) {
        repoint(drive / "LD", outer / "D");
    };
    // Where the host changes a link, the earlier commands have already used it while it led
    // inside, so an answer remembered from then would be caught. The cases that start with
    // move_link_out have no host action, since rndir itself makes the change.
    const Case cases[] = {
        {"rndir moved a relative link: read through another", move_link_out, {}, "list l2.txt", 53},
        {"rndir moved a relative link: overwrite through another",
         move_link_out,
         {},
         "copy p.txt l2.txt",
         75},
        {"rndir moved a relative link: read it", move_link_out, {}, "list sub\\q.txt", 53},
        {"rndir moved a relative link: delete through another",
         move_link_out,
         {},
         "del l2.txt",
         53},
        {"file link re-pointed: read", {"list lf.txt"}, link_file_out, "list lf.txt", 53},
        {"file link re-pointed: overwrite",
         {"list lf.txt"},
         link_file_out,
         "copy p.txt lf.txt",
         75},
        {"file link re-pointed: rename", {"list lf.txt"}, link_file_out, "rndir lf.txt y.txt", 53},
        {"directory link re-linked: files", {"cd ld", "files"}, link_directory_out, "files", 76},
        {"directory link re-linked: read",
         {"cd ld", "files"},
         link_directory_out,
         "list inner.txt",
         76},
        {"directory link re-linked: delete", {"cd ld", "files"}, link_directory_out, "del *.*", 76},
        {"directory link re-linked: write",
         {"cd ld", "files"},
         link_directory_out,
         "copy c:\\p.txt made.txt",
         76},
        {"directory link re-linked: enter", {"cd ld", "cd \\"}, link_directory_out, "cd ld", 76},
        {"directory link re-linked: through it",
         {"list ld\\q.txt"},
         link_directory_out,
         "del ld\\inner.txt",
         76},
    };
    for (const int answer : openat2_answers) {
        SCOPED_TRACE(answer);
        EXPECT_TRUE(run_with_openat2_answer(answer, [&] {
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                TemporaryDirectory outer;
                outer.write_file("x.txt", "beside\r\n");
                outer.write_file("D/INNER.TXT", "inner\r\n");
                const char* saved = ::getenv("TMPDIR");
                // Copied before TMPDIR is set, because setenv may overwrite or invalidate the text
                // getenv points to.
                const std::string saved_value = saved != nullptr ? saved : "";
                ::setenv("TMPDIR", outer.path().c_str(), 1);
                ShellHarness shell;
                // TMPDIR is changed only while the harness is constructed, so that its drive is
                // made inside outer. A variable that was not set before is removed again, not left
                // empty.
                saved != nullptr ? ::setenv("TMPDIR", saved_value.c_str(), 1)
                                 : ::unsetenv("TMPDIR");
                const fs::path drive = shell.drive.path();
                // The relative link cases depend on this: with any other parent, the extra ".."
                // would miss outer/x.txt and they would pass without testing anything.
                ASSERT_EQ(drive.parent_path(), outer.path());
                shell.drive.write_file("x.txt", "x inside\r\n");
                shell.drive.write_file("P.TXT", "p\r\n");
                shell.drive.write_file("sub/Q.TXT", "q\r\n");
                fs::create_directories(drive / "a" / "b");
                fs::create_symlink("../../x.txt", drive / "a" / "b" / "lnk.txt");
                // Leads to the file that move_link_out replaces, so a name typed as l2.txt then
                // passes through two links, the second leading out.
                fs::create_symlink("sub/Q.TXT", drive / "l2.txt");
                fs::create_symlink("P.TXT", drive / "LF.TXT");
                fs::create_directory_symlink("sub", drive / "LD");
                HookedKeyboard keys;
                for (const std::string& line : c.before) {
                    keys.line(line);
                }
                // An empty Action counts as false, so no hook is queued for the rndir cases.
                if (c.change) {
                    keys.then([&] { c.change(drive, outer.path()); });
                }
                keys.line(c.line).line("display not reached");
                shell.machine.keyboard = &keys;
                ASSERT_EQ(shell.run(), 0);
                EXPECT_EQ(report_number(last_row(shell.rows())), c.error) << shell.screen();
                for (const std::string& row : shell.rows()) {
                    EXPECT_TRUE(row != "beside" && row != "inner") << "read from outside: " << row;
                }
                EXPECT_EQ(outer.read_file("x.txt"), "beside\r\n");
                EXPECT_EQ(outer.read_file("D/INNER.TXT"), "inner\r\n");
                // The count below outer includes the drive and its contents, which are taken off
                // again. As set up, the drive holds 10 entries and outer 14, so 14 - 10 - 1 = 3:
                // x.txt, D and D/INNER.TXT.
                EXPECT_EQ(entries_below(outer.path()) - entries_below(drive) - 1, 3U)
                    << "something was made or removed outside the drive";
            }
        })) << "no system-call filter could be installed";
    }
}

// The current directory is kept as its DOS path, found again at each use: once its link leads
// outside, curdir still names it, nothing is reached through it, and "cd .." leaves it for the
// root, where the link is no longer listed.
TEST(DriveBoundary, ACurrentDirectoryWhoseLinkLeadsOutsideIsLeftByCdDotDot) {
    for (const int answer : openat2_answers) {
        SCOPED_TRACE(answer);
        EXPECT_TRUE(run_with_openat2_answer(answer, [&] {
            TemporaryDirectory outside;
            outside.write_file("D/INNER.TXT", "inner\r\n");
            ShellHarness shell;
            shell.drive.write_file("P.TXT", "p\r\n");
            shell.drive.write_file("SUB/Q.TXT", "q\r\n");
            fs::create_directory_symlink("SUB", shell.drive.path() / "LD");
            HookedKeyboard keys;
            // The link still leads to SUB when "cd ld" runs, so the shell enters it; only then is
            // it turned to the outside directory.
            keys.line("cd ld")
                .then([&] { repoint(shell.drive.path() / "LD", outside.path() / "D"); })
                .line("curdir")
                .line("cd ..")
                .line("files");
            shell.machine.keyboard = &keys;
            ASSERT_EQ(shell.run(), 0);
            const std::string screen = shell.screen();
            EXPECT_NE(screen.find("C:\\LD"), std::string::npos) << screen;
            // The listing pads names to eight characters; P.TXT lies in the root, so finding it
            // shows that "cd .." arrived there.
            EXPECT_NE(screen.find("P       .TXT"), std::string::npos) << screen;
            EXPECT_EQ(screen.find("INNER"), std::string::npos) << screen;
            // The padding limits the match to a listed name, since curdir has rightly put "C:\LD"
            // on the same screen.
            EXPECT_EQ(screen.find("LD      "), std::string::npos) << screen;
            // No command here may end in a report, not even curdir or "cd .." while the link leads
            // outside.
            EXPECT_EQ(screen.find("Error"), std::string::npos) << screen;
        })) << "no system-call filter could be installed";
    }
}

}  // namespace
}  // namespace ondrel::testing
