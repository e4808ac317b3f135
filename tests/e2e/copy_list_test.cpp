// End to end in a real terminal (tmux, 80 x 25): "copy" a text file, then "list" the copy, and
// read the bytes of the copy and the screen back.
#include <gtest/gtest.h>

#include <string>

#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace {

using ondrel::testing::shell_quoted;
using ondrel::testing::TmuxSession;

TEST(CopyThenList, TheCopyHasCrLfLinesAndListShowsThem) {
    ondrel::testing::TemporaryDirectory drive;
    drive.write_file("SOURCE.TXT",
                     "first line\rsecond line\nstill second\r\nthird line\x1a"
                     "gone");
    TmuxSession tmux(shell_quoted(ONDREL_BINARY), drive.path().string());
    ASSERT_TRUE(tmux.started());
    // The prompt: a clock line ending in ">".
    ASSERT_TRUE(tmux.wait_for(">")) << tmux.screen();
    tmux.type("copy source.txt copy.txt");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_for("Done.")) << tmux.screen();
    EXPECT_EQ(drive.read_file("copy.txt"),
              "first line\r\nsecond line\nstill second\r\nthird line\r\n");

    tmux.type("list copy.txt");
    tmux.press("Enter");
    ASSERT_TRUE(tmux.wait_for("third line")) << tmux.screen();
    std::string screen = tmux.screen();
    std::size_t first = screen.find("first line\n");
    std::size_t second = screen.find("second line");
    std::size_t third = screen.find("third line\n");
    ASSERT_NE(first, std::string::npos) << screen;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    // The LF inside the second line is a glyph on the same row, not a line break.
    EXPECT_NE(screen.find("second line\u25d9still second"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("gone"), std::string::npos) << screen;

    tmux.type("exit");
    tmux.press("Enter");
    EXPECT_TRUE(tmux.wait_for_end());
}

}  // namespace
