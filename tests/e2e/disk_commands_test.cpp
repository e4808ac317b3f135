// End to end in a real terminal (tmux, 80 x 25): "files", "cd"/"curdir"/"exitdir", "rndir" and
// "properties" on a temporary drive, then "del" with a read-only file among the matches,
// which ends the program with its error report left on the screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace {

using ondrel::testing::shell_quoted;
using ondrel::testing::TmuxSession;

// Sends the line and returns without waiting for its effect, so several commands can be queued and
// the caller waits only for text that the last one prints.
void type_line(const TmuxSession& tmux, const std::string& line) {
    tmux.type(line);
    tmux.press("Enter");
}

bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

TEST(DiskCommandsInATerminal, ListChangeRenameAndReport) {
    ondrel::testing::TemporaryDirectory drive;
    drive.write_file("README.TXT", std::string(1234, 'r'));
    drive.write_file("old.txt", "o");
    std::filesystem::create_directory(drive.path() / "SUB");
    TmuxSession tmux(shell_quoted(ONDREL_BINARY), drive.path().string());
    ASSERT_TRUE(tmux.started());
    // The prompt ends in ">", so nothing is typed before the shell is ready to read it.
    ASSERT_TRUE(tmux.wait_for(">")) << tmux.screen();

    type_line(tmux, "files");
    ASSERT_TRUE(tmux.wait_for("Bytes free")) << tmux.screen();
    // Names come out sorted and in upper case, though README.TXT was written first and old.txt is
    // lower case on the host. Each is padded to 8 characters before its extension, and the closing
    // newline shows that SUB ends the row.
    EXPECT_TRUE(shows(tmux.screen(), "OLD     .TXT      README  .TXT      SUB         <DIR>\n"))
        << tmux.screen();

    type_line(tmux, "cd sub");
    type_line(tmux, "curdir");
    ASSERT_TRUE(tmux.wait_for("Currend directory is C:\\SUB.")) << tmux.screen();
    type_line(tmux, "exitdir");
    type_line(tmux, "curdir");
    // The earlier answer may still be on the screen, but "C:\SUB." does not contain "C:\.", so
    // only the second curdir can satisfy this wait.
    ASSERT_TRUE(tmux.wait_for("Currend directory is C:\\.")) << tmux.screen();

    type_line(tmux, "rndir old.txt new.txt");
    type_line(tmux, "properties readme.txt");
    // This is the last row checked below, so the snapshot taken next holds the whole report, and
    // the rename typed before it is done.
    ASSERT_TRUE(tmux.wait_for("readme.txt is archive.")) << tmux.screen();
    std::string screen = tmux.screen();
    EXPECT_TRUE(shows(screen,
                      "Name of file: readme.txt.\nFile size:  1234 .\n"
                      "Filename: readme.txt\nFile size: 1234\nreadme.txt is archive.\n"))
        << screen;
    EXPECT_FALSE(drive.exists("old.txt"));
    EXPECT_EQ(drive.read_file("new.txt"), "o");

    type_line(tmux, "exit");
    ASSERT_TRUE(tmux.wait_for_end()) << tmux.screen();
}

TEST(DiskCommandsInATerminal, DeleteStopsAtAReadOnlyFile) {
    ondrel::testing::TemporaryDirectory drive;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
        drive.write_file(name, "x");
    }
    namespace fs = std::filesystem;
    // On a POSIX host, unlinking depends on the directory's permissions, not the file's, so the
    // refusal has to come from the program.
    fs::permissions(drive.path() / "B.TXT",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    TmuxSession tmux(shell_quoted(ONDREL_BINARY), drive.path().string());
    ASSERT_TRUE(tmux.started());
    ASSERT_TRUE(tmux.wait_for(">")) << tmux.screen();
    type_line(tmux, "del *.*");
    ASSERT_TRUE(tmux.wait_for("Error 75 at pgm-ctr: ")) << tmux.screen();
    ASSERT_TRUE(tmux.wait_for_end()) << tmux.screen();
    // A.TXT stays deleted although the command failed at B.TXT, and C.TXT is never reached.
    EXPECT_FALSE(drive.exists("A.TXT"));
    EXPECT_TRUE(drive.exists("B.TXT"));
    EXPECT_TRUE(drive.exists("C.TXT"));
}

}  // namespace
