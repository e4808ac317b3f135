// Escape-sequence injection through the whole shell: a file holding every byte and real
// terminal control sequences (clear, title, cursor moves, OSC 52 clipboard, device reports,
// the alternate screen, a full reset) is listed, copied to "SCRN:" and "CONS:", and its lines
// are displayed from a script. Every frame the renderer makes along the way is checked byte by
// byte: only its own fixed sequences and the UTF-8 of printable glyphs reach the terminal, and
// an emulated terminal fed those bytes ends up showing exactly the grid.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/code_page_437.hpp"
#include "platform/host/terminal/terminal_renderer.hpp"
#include "platform/video.hpp"
#include "shell/prompt_cycle.hpp"
#include "support/shell_harness.hpp"
#include "support/virtual_terminal.hpp"

namespace ondrel::testing {
namespace {

// Why a byte string is not what the renderer may send, or empty when it is.
std::string foreign_bytes(std::string_view out) {
    std::size_t i = 0;
    while (i < out.size()) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte == 0x1B) {
            if (i + 1 >= out.size() || out[i + 1] != '[') {
                return "ESC not opening a CSI at " + std::to_string(i);
            }
            std::size_t j = i + 2;
            const bool private_mode = j < out.size() && out[j] == '?';
            j += private_mode ? 1 : 0;
            const std::size_t parameters = j;
            while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) {
                ++j;
            }
            const std::string_view finals = private_mode ? "hl" : "HJKmrSCD@";
            if (j >= out.size() || finals.find(out[j]) == std::string_view::npos) {
                return "CSI of a kind the renderer never sends at " + std::to_string(i);
            }
            const std::string_view mode = out.substr(parameters, j - parameters);
            if (private_mode && mode != "7" && mode != "25") {
                return "private mode " + std::string(mode);
            }
            i = j + 1;
        } else if (byte == '\r' || byte == '\n' || byte == '\b') {
            ++i;
        } else if (byte < 0x20 || byte == 0x7F) {
            return "control byte " + std::to_string(byte) + " at " + std::to_string(i);
        } else {
            const platform::Utf8Step step = platform::decode_utf8(out.substr(i));
            if (step.status != platform::Utf8Status::character || step.character < 0x20 ||
                (step.character >= 0x7F && step.character < 0xA0)) {
                return "no printable character at " + std::to_string(i);
            }
            i += step.length;
        }
    }
    return {};
}

// The screen as the user's terminal gets it: every change is rendered at once and checked.
class RenderedVideo : public platform::Video {
  public:
    RenderedVideo() : Video(80, 25), terminal(25, 80) { renderer.set_terminal_size(25, 80); }

    void changed() override { render(); }
    void show_now() override { render(); }

    void render() {
        std::string out;
        renderer.render(grid(), out);
        if (std::string why = foreign_bytes(out); !why.empty() && problem.empty()) {
            problem = why;
        }
        terminal.feed(out);
        ++frames;
    }

    platform::terminal::TerminalRenderer renderer;
    VirtualTerminal terminal;
    std::string problem;
    int frames = 0;
};

std::string hostile_text() {
    // Every byte but CR and Ctrl-Z on one line (CR would end it and Ctrl-Z the whole text).
    std::string every_byte;
    for (int code = 0; code < 256; ++code) {
        if (code != 0x0D && code != 0x1A) {
            every_byte += static_cast<char>(code);
        }
    }
    const std::string sequences[] = {
        "\x1b[2J\x1b[H",                  // clear and home
        "\x1b]0;pwned\x07",               // window title
        "\x1b]2;pwned\x1b\\",             // window title, ST form
        "\x1b[10;10Hmoved\x1b[5A\x1b[s",  // cursor moves, save
        "\x1b]52;c;cHduZWQ=\x07",         // OSC 52: set the clipboard
        "\x1b[6n\x1b[21t\x1b[c",          // reports the terminal would type back
        "\x1b[?1049h\x1b[?25l",           // alternate screen, hidden cursor
        "\x1bP+q544e\x1b\\",              // DCS request
        "\2332J\2350;c1\234",             // C1 forms in one byte each: CSI 2J, OSC 0;c1 ST (octal)
        "\033c",                          // full reset
    };
    std::string text = every_byte + "\r\n";
    for (const std::string& sequence : sequences) {
        text += sequence + "\r\n";
    }
    return text + "\x1a" + "\x1b[2J never read";
}

TEST(EscapeInjection, TerminalGetsOnlyGlyphsAndTheRenderersOwnSequences) {
    ShellHarness shell;
    shell.drive.write_file("EVIL.TXT", hostile_text());
    std::string script;
    for (const char* line :
         {"display \x1b]0;pwned\x07", "put x\x1b[2J\x1b[H", "display \x1b]52;c;cHduZWQ=\x07"}) {
        script += std::string(line) + "\r\n";
    }
    shell.drive.write_file("EVIL.BAT", script);
    RenderedVideo video;
    platform::Machine machine = shell.machine;
    machine.video = &video;
    shell.test.keyboard.type_line("list evil.txt");
    shell.test.keyboard.type_line("copy evil.txt scrn:");
    shell.test.keyboard.type_line("copy evil.txt cons:");
    shell.test.keyboard.type_line("do evil.bat");
    ASSERT_EQ(shell::run_shell(machine), 0);
    video.render();

    EXPECT_EQ(video.problem, "");
    EXPECT_GT(video.frames, 10);
    EXPECT_EQ(video.terminal.unrecognised(), 0);
    EXPECT_TRUE(video.terminal.cursor_visible());
    // The terminal shows the grid's glyphs, cell by cell: nothing moved, cleared or reset it.
    const platform::CellGrid& grid = video.grid();
    for (int row = 1; row <= 25; ++row) {
        for (int column = 1; column <= 80; ++column) {
            ASSERT_EQ(
                static_cast<std::uint32_t>(video.terminal.glyph(row, column)),
                static_cast<std::uint32_t>(platform::cp437_to_unicode(grid.at(row, column).code)))
                << "row " << row << " column " << column;
        }
    }
    // The sequences are on the screen as text: ESC shows as its glyph.
    const std::string screen = screen_text(grid);
    EXPECT_NE(screen.find("\x1b]52;c;cHduZWQ="), std::string::npos) << screen;
    EXPECT_NE(screen.find("\x1b[6n\x1b[21t\x1b[c"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("never read"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Error"), std::string::npos) << screen;
}

}  // namespace
}  // namespace ondrel::testing
