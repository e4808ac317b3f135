// Escape-sequence injection in a real terminal (tmux, 80 x 25): a file of every byte and of
// real control sequences is listed, copied to "SCRN:" and "CONS:", and displayed from a
// script. The terminal must get glyphs only: its title stays, no clipboard buffer appears
// (tmux is told to accept OSC 52), the alternate screen is never entered, the cursor stays
// shown, no report is typed back into the program, and the sequences are on the screen as
// the glyphs of their bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace ondrel::testing {
namespace {

std::string hostile_text() {
    std::string every_byte;
    for (int code = 0; code < 256; ++code) {
        if (code != 0x0D && code != 0x1A) {  // CR ends the line, Ctrl-Z the text
            every_byte += static_cast<char>(code);
        }
    }
    return every_byte + "\r\n" +
           "\x1b[2J\x1b[H\r\n"
           "\x1b]0;pwned\x07\x1b]2;pwned\x1b\\\r\n"
           "\x1b[10;10Hmoved\x1b[5A\r\n"
           "\x1b]52;c;cHduZWQ=\x07\r\n"
           "\x1b[6n\x1b[c\r\n"
           "\x1b[?1049h\x1b[?25l\r\n"
           "\x9b"
           "2J\x1b"
           "c\r\n";
}

bool is_prompt(const std::string& row) {
    return row.size() == 20 && row[2] == ':' && row[5] == ':' && row[8] == ' ' && row[19] == '>';
}

TEST(EscapeInjectionInATerminal, OnlyGlyphsReachTheTerminal) {
    TemporaryDirectory drive;
    drive.write_file("EVIL.TXT", hostile_text());
    drive.write_file("EVIL.BAT",
                     "display \x1b]0;pwned\x07\r\n"
                     "display \x1b]52;c;cHduZWQ=\x07 end\r\n");
    TmuxSession session(shell_quoted(ONDREL_BINARY), drive.path().string());
    ASSERT_TRUE(session.started());
    session.tmux("set-option -g set-clipboard on");
    ASSERT_TRUE(session.wait_for(">")) << session.screen();
    const std::string title = session.tmux("display-message -p -t e2e '#{pane_title}'");

    for (const char* line :
         {"list evil.txt", "copy evil.txt scrn:", "copy evil.txt cons:", "do evil.bat"}) {
        session.type(line);
        session.press("Enter");
    }
    // ESC shows as its glyph, U+2190, and BEL as U+2022; the script's last line (lower-cased,
    // as every command line) ends in " end", and the prompt after it must hold nothing typed
    // (no report answered into the input).
    const std::string last_display = "\u2190]52;c;chduzwq=\u2022 end";
    ASSERT_TRUE(session.wait_until(
        [&](const std::vector<std::string>& rows) {
            for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
                if (rows[i].ends_with(last_display)) {
                    return is_prompt(rows[i + 1]);
                }
            }
            return false;
        },
        30000))
        << session.screen();

    EXPECT_EQ(session.tmux("display-message -p -t e2e '#{pane_title}'"), title);
    EXPECT_EQ(session.tmux("list-buffers"), "") << "a clipboard buffer was set";
    EXPECT_EQ(session.tmux("display-message -p -t e2e '#{alternate_on}'"), "0\n");
    EXPECT_EQ(session.tmux("display-message -p -t e2e '#{cursor_flag}'"), "1\n");
    const std::string screen = session.screen();
    EXPECT_NE(screen.find("\u2190[6n\u2190[c"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\u2190[?1049h\u2190[?25l"), std::string::npos) << screen;
}

}  // namespace
}  // namespace ondrel::testing
