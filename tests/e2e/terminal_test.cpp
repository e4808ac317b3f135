// The program in a real terminal (tmux, 80 x 25): the banner and prompt, typed commands and
// the line editor's keys in raw mode, an error report that stays on the screen after the end,
// the terminal's modes the same before and after (also when a signal ends the program), and a
// resize to a smaller terminal and back.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace ondrel::testing {
namespace {

const std::regex prompt_row(R"(\d\d:\d\d:\d\d \d\d-\d\d-\d{4}>.*)");

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string binary() {
    return shell_quoted(ONDREL_BINARY);
}

// The index of the last row that holds exactly text, or -1.
int last_row_of(const std::vector<std::string>& rows, const std::string& text) {
    for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
        if (rows[static_cast<std::size_t>(i)] == text) {
            return i;
        }
    }
    return -1;
}

TEST(Terminal, BannerPromptAndTypedCommands) {
    TemporaryDirectory drive;
    TmuxSession session(binary(), drive.path().string());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for(">")) << session.screen();
    std::vector<std::string> rows = session.rows();
    ASSERT_EQ(rows.size(), 25U);
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[1], "   \u263A Tavrimo Ondrel 1.00");
    EXPECT_TRUE(rows[2].rfind("   ", 0) == 0 && rows[2].size() > 3) << rows[2];
    EXPECT_TRUE(rows[3].rfind("   ", 0) == 0 && rows[3].size() > 3) << rows[3];
    EXPECT_EQ(rows[4], "");
    EXPECT_TRUE(std::regex_match(rows[5], prompt_row)) << rows[5];

    session.type("display Hello");
    session.press("Enter");
    ASSERT_TRUE(session.wait_for("\nhello\n")) << session.screen();

    session.type("time");
    session.press("Enter");
    const std::regex clock_time(R"(\d\d:\d\d:\d\d)");
    ASSERT_TRUE(session.wait_until([&](const std::vector<std::string>& now) {
        return now.size() > 8 && now[7].ends_with(">time") &&
               std::regex_match(now[8], clock_time) && std::regex_match(now[9], prompt_row);
    })) << session.screen();

    // Backspace (DEL from the terminal) and Left erase one character, Esc the whole entry;
    // Ctrl+C is an ordinary key, stored and shown as its glyph.
    session.type("display abcdx");
    session.press("BSpace");
    session.press("Left");
    session.press("Enter");
    ASSERT_TRUE(session.wait_for("\nabc\n")) << session.screen();
    session.type("junk");
    ASSERT_TRUE(session.wait_for(">junk"));
    session.press("Escape");
    ASSERT_TRUE(session.wait_until([](const std::vector<std::string>& now) {
        return now.size() > 11 && std::regex_match(now[11], prompt_row) && now[11].ends_with(">");
    })) << session.screen();
    session.type("display ");
    session.press("C-c");
    session.press("Enter");
    ASSERT_TRUE(session.wait_for(">display \u2665\n\u2665\n")) << session.screen();

    session.type("cls");
    session.press("Enter");
    ASSERT_TRUE(session.wait_until([](const std::vector<std::string>& now) {
        return std::regex_match(now[0], prompt_row) && now[1].empty();
    })) << session.screen();
    EXPECT_EQ(session.screen().find('\n'), std::string::npos) << session.screen();
}

TEST(Terminal, ErrorReportStaysVisibleAndTheTerminalIsPutBack) {
    TemporaryDirectory drive;
    TmuxSession session("stty -a > before; " + binary() + "; stty -a > after; echo ENDED",
                        drive.path().string());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for(">")) << session.screen();
    session.type("time=99");
    session.press("Enter");
    ASSERT_TRUE(session.wait_for("ENDED")) << session.screen();
    // The report stays on the last screen, and the host's output goes on right below it.
    std::vector<std::string> rows = session.rows();
    int banner = last_row_of(rows, "   \u263A Tavrimo Ondrel 1.00");
    int ended = last_row_of(rows, "ENDED");
    ASSERT_GE(banner, 0) << session.screen();
    ASSERT_GT(ended, banner) << session.screen();
    EXPECT_TRUE(rows[static_cast<std::size_t>(banner + 4)].ends_with(">time=99"));
    EXPECT_TRUE(std::regex_match(rows[static_cast<std::size_t>(ended - 1)],
                                 std::regex(R"(Error 5 at pgm-ctr: \d+)")))
        << session.screen();
    std::string before = read_file(drive.path() / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_file(drive.path() / "after"), before);
}

TEST(Terminal, SignalsThatEndTheProgramPutTheTerminalBack) {
    struct Case {
        const char* name;
        int signal;
    };
    const Case cases[] = {
        {.name = "SIGTERM", .signal = SIGTERM},
        {.name = "SIGHUP", .signal = SIGHUP},
        {.name = "SIGSEGV", .signal = SIGSEGV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory drive;
        // The inner shell writes its process id and becomes the program, in the foreground.
        // A sanitizer build would answer the SIGSEGV with its own long report; the terminal is
        // put back either way, but the report would push the screen away.
        TmuxSession session(
            "ulimit -c 0; export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}"
            "handle_segv=0\"; stty -a > before; sh -c 'echo $$ > pid; exec " +
                std::string(ONDREL_BINARY) + "'; stty -a > after; echo ENDED",
            drive.path().string());
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.wait_for(">")) << session.screen();
        session.type("display half typed");
        ASSERT_TRUE(session.wait_for(">display half typed"));
        int pid = std::atoi(read_file(drive.path() / "pid").c_str());
        ASSERT_GT(pid, 1);
        ASSERT_EQ(::kill(pid, c.signal), 0);
        ASSERT_TRUE(session.wait_for("ENDED")) << session.screen();
        std::string before = read_file(drive.path() / "before");
        EXPECT_FALSE(before.empty());
        EXPECT_EQ(read_file(drive.path() / "after"), before);
        // The last screen stays as it was, and the host's output goes on below it.
        std::vector<std::string> rows = session.rows();
        int banner = last_row_of(rows, "   \u263A Tavrimo Ondrel 1.00");
        int ended = last_row_of(rows, "ENDED");
        ASSERT_GE(banner, 0) << session.screen();
        EXPECT_TRUE(rows[static_cast<std::size_t>(banner + 4)].ends_with(">display half typed"))
            << session.screen();
        EXPECT_GT(ended, banner + 4) << session.screen();
    }
}

TEST(Terminal, AKilledProgramLeavesTheTerminalsModesAsTheyWere) {
    TemporaryDirectory drive;
    std::string text;
    for (int i = 1; i <= 40; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    drive.write_file("LONG.TXT", text);
    // The shell cannot put anything back after SIGKILL: what the terminal has is what it was
    // sent, as when the link drops; its keeper puts the line modes back.
    TmuxSession session("stty -a > before; sh -c 'echo $$ > pid; exec " +
                            std::string(ONDREL_BINARY) +
                            "'; stty -a > after; printf '\\r\\nKILLED\\r\\n'; sleep 60",
                        drive.path().string());
    ASSERT_TRUE(session.started());
    session.tmux("new-window -d -t e2e 'sleep 60'");
    ASSERT_TRUE(session.wait_for(">")) << session.screen();
    session.type("list long.txt");
    session.press("Enter");
    ASSERT_TRUE(session.wait_for("line 40\n")) << session.screen();
    session.type("run printf '\\033[1;33;44mcoloured\\n'");
    session.press("Enter");
    ASSERT_TRUE(session.wait_until([](const std::vector<std::string>& rows) {
        return std::find(rows.begin(), rows.end(), "coloured") != rows.end() &&
               std::regex_match(rows[23], prompt_row);
    })) << session.screen();
    const int pid = std::atoi(read_file(drive.path() / "pid").c_str());
    ASSERT_GT(pid, 1);
    // The shell itself is the one child of the process started, its keeper.
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid);
    const int shell = std::atoi(read_file(task + "/children").c_str());
    ASSERT_GT(shell, 1);
    ASSERT_EQ(::kill(shell, SIGKILL), 0);
    ASSERT_TRUE(session.wait_for("KILLED")) << session.screen();
    const std::string flags =
        "'#{wrap_flag} #{scroll_region_upper} #{scroll_region_lower} #{cursor_flag} "
        "#{insert_flag} #{keypad_cursor_flag} #{keypad_flag} #{origin_flag} #{alternate_on} "
        "#{mouse_any_flag}'";
    const std::string fresh = session.tmux("display-message -p -t e2e:1 " + flags);
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(session.tmux("display-message -p -t e2e:0 " + flags), fresh);
    // The host's text after it is in the terminal's own colours.
    const std::string attributes = session.tmux("capture-pane -p -e -t e2e:0");
    EXPECT_NE(attributes.find("\nKILLED\n"), std::string::npos) << attributes;
    const std::string before = read_file(drive.path() / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_file(drive.path() / "after"), before);
}

TEST(Terminal, SmallTerminalShowsTheCursorsRowAndAResizeRedraws) {
    TemporaryDirectory drive;
    TmuxSession session(binary(), drive.path().string(), 60, 20);
    ASSERT_TRUE(session.started());
    const auto notice_last = [](const std::vector<std::string>& rows) {
        return rows.size() == 20 && rows[19].find("needs 80x25") != std::string::npos;
    };
    ASSERT_TRUE(session.wait_until(notice_last)) << session.screen();
    EXPECT_EQ(session.rows()[1], "   \u263A Tavrimo Ondrel 1.00");
    // The prompt goes below the terminal's rows: the view follows it.
    for (int i = 1; i <= 10; ++i) {
        session.type("display line " + std::to_string(i));
        session.press("Enter");
    }
    session.type("display last");
    ASSERT_TRUE(session.wait_until([&](const std::vector<std::string>& rows) {
        return notice_last(rows) && rows[18].ends_with(">display last") &&
               std::regex_match(rows[18], prompt_row);
    })) << session.screen();
    std::vector<std::string> rows = session.rows();
    EXPECT_EQ(rows[17], "line 10");
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "   \u263A Tavrimo Ondrel 1.00"), rows.end());

    session.resize(80, 25);
    ASSERT_TRUE(session.wait_until([](const std::vector<std::string>& now) {
        return now.size() == 25 && now[0] == "   By the Ondrel developers" &&
               now[22] == "line 10" && now[23].ends_with(">display last") && now[24].empty();
    })) << session.screen();
    EXPECT_EQ(session.screen().find("80x25"), std::string::npos) << "the notice is gone";
}

}  // namespace
}  // namespace ondrel::testing
