// "do" and "fopen,r" through the whole shell: a script runs line by line as typed lines do,
// its channel is closed after the last line, and "fopen,r" takes the lowest free channel.
#include "commands/script_channel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/prompt_cycle.hpp"
#include "support/channel_machine.hpp"

namespace ondrel::commands {
namespace {

using testing::ChannelMachine;

// Queues all the lines on the keyboard before the shell starts, then returns the rows of the
// screen as they stand when it has ended. Lines after an "exit" or an error simply stay unread.
// The shell must return 0 in the error cases too, since they also come through here.
std::vector<std::string> run_rows(ChannelMachine& m, const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        m.test.keyboard.type_line(line);
    EXPECT_EQ(shell::run_shell(m.machine), 0);
    return testing::screen_rows(m.test.video.grid());
}

// Compares whole rows, so the echo of a typed command does not count: "display one" on the prompt
// row is not the row "one" that it prints.
int count_rows(const std::vector<std::string>& rows, const std::string& text) {
    int count = 0;
    for (const std::string& row : rows)
        count += row == text ? 1 : 0;
    return count;
}

// rfind with position 0 can match only at the start of the row, which makes this a prefix test.
// "Error 55 at" therefore matches whatever follows "at".
bool has_row_starting(const std::vector<std::string>& rows, const std::string& start) {
    for (const std::string& row : rows) {
        if (row.rfind(start, 0) == 0)
            return true;
    }
    return false;
}

TEST(ScriptCommand, RunsEveryLineAsTyped) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> lines;
        std::vector<std::pair<std::string, int>> rows;  // row text and how often it shows
        const char* error;                              // start of the report, or null
    };
    // In the first script CR LF ends line one, a lone CR ends line two and the end of the file
    // ends line three. A lone LF ends nothing, so "display a\ndisplay b\n" is one command that
    // prints one row. The script's own channel 8 stays open while its lines run, hence error 55
    // for an inner "do". After "fopen,r" has taken channel 1, "list" fails with 55 as well.
    const Case cases[] = {
        {.name = "each line in turn, lower-cased",
         .script = "display one\r\nDISPLAY TWO\rdisplay three",
         .lines = {"do s.txt"},
         .rows = {{"one", 1}, {"two", 1}, {"three", 1}},
         .error = nullptr},
        {.name = "channel 8 is closed after the last line",
         .script = "display again\r\n",
         .lines = {"do s.txt", "do s.txt"},
         .rows = {{"again", 2}},
         .error = nullptr},
        {.name = "exit ends the program",
         .script = "display before\r\nexit\r\ndisplay after\r\n",
         .lines = {"do s.txt", "display typed"},
         .rows = {{"before", 1}, {"after", 0}, {"typed", 0}},
         .error = nullptr},
        {.name = "empty script runs nothing",
         .script = "",
         .lines = {"do s.txt", "do s.txt", "display fine"},
         .rows = {{"fine", 1}},
         .error = nullptr},
        {.name = "empty first line runs nothing, the rest still runs",
         .script = "\r\ndisplay second\r\n",
         .lines = {"do s.txt"},
         .rows = {{"second", 1}},
         .error = nullptr},
        {.name = "lines ended by lf alone are one line",
         .script = "display a\ndisplay b\n",
         .lines = {"do s.txt"},
         .rows = {{"a\ndisplay b\n", 1}, {"b", 0}},
         .error = nullptr},
        {.name = "a do inside a script finds channel 8 open",
         .script = "display start\r\ndo s.txt\r\ndisplay never\r\n",
         .lines = {"do s.txt"},
         .rows = {{"start", 1}, {"never", 0}},
         .error = "Error 55 at"},
        {.name = "fopen,r in a script takes channel 1",
         .script = "fopen,r data.txt\r\nlist data.txt\r\n",
         .lines = {"do s.txt"},
         .rows = {},
         .error = "Error 55 at"},
        {.name = "missing script",
         .script = "",
         .lines = {"do none.txt"},
         .rows = {},
         .error = "Error 53 at"},
        {.name = "no script name",
         .script = "",
         .lines = {"do"},
         .rows = {},
         .error = "Error 64 at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case keeps open channels, unread lines and screen rows from
        // reaching the next one.
        ChannelMachine m;
        // Written in every case, even those that never name it: "do none.txt" must fail although
        // another script exists.
        m.drive.write_file("S.TXT", c.script);
        m.drive.write_file("DATA.TXT", "data\r\n");
        std::vector<std::string> rows = run_rows(m, c.lines);
        std::string screen = testing::screen_text(m.test.video.grid());
        // A count of 0 is a real check here: it shows that a line after "exit" or after an error
        // did not run.
        for (const auto& [text, times] : c.rows) {
            EXPECT_EQ(count_rows(rows, text), times) << text << "\n" << screen;
        }
        if (c.error != nullptr) {
            EXPECT_TRUE(has_row_starting(rows, c.error)) << screen;
        } else {
            // Without an expected error no row may start with "Error", whatever its number, so an
            // unexpected report cannot hide behind correct row counts.
            EXPECT_FALSE(has_row_starting(rows, "Error")) << screen;
        }
    }
}

TEST(OpenOnFreeChannel, TakesTheLowestFreeNumberOnlyWhenQuoted) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        const char* error;
    };
    // The cases tell which channels are taken by the command that follows. Unquoted, the line is
    // cut at the comma, nothing is opened and "list" works. Quoted, the first use holds channel 1
    // and "list" stops with error 55. After two uses channels 1 and 2 are held, and "print" stops
    // the same way.
    const Case cases[] = {
        {.name = "unquoted line ends at the comma",
         .lines = {"fopen,r data.txt", "list data.txt"},
         .error = nullptr},
        {.name = "quoted line opens channel 1",
         .lines = {"\"fopen,r data.txt\"", "list data.txt"},
         .error = "Error 55 at"},
        {.name = "second use takes channel 2",
         .lines = {"\"fopen,r data.txt\"", "\"fopen,r data.txt\"", "print data.txt"},
         .error = "Error 55 at"},
        {.name = "missing file takes no number",
         .lines = {"\"fopen,r none.txt\""},
         .error = "Error 53 at"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelMachine m;
        m.drive.write_file("DATA.TXT", "data\r\n");
        std::vector<std::string> rows = run_rows(m, c.lines);
        std::string screen = testing::screen_text(m.test.video.grid());
        if (c.error != nullptr) {
            EXPECT_TRUE(has_row_starting(rows, c.error)) << screen;
        } else {
            EXPECT_FALSE(has_row_starting(rows, "Error")) << screen;
            // The row "data" comes from "list", which proves that the file was read and not merely
            // that no error was shown.
            EXPECT_EQ(count_rows(rows, "data"), 1) << screen;
        }
    }
}

TEST(OpenOnFreeChannel, LeavesTheFileOpenUntilTheEnd) {
    ChannelMachine m;
    m.drive.write_file("DATA.TXT", "data\r\n");
    // Calls the command directly instead of typing it, so that the channels can be inspected while
    // they are still open.
    shell::Shell shell{m.runtime, {}};
    EXPECT_EQ(open_on_free_channel(shell, "data.txt"), shell::Flow::next_test);
    // The same file in other case opens a second time for reading, on a channel of its own.
    EXPECT_EQ(open_on_free_channel(shell, "DATA.TXT"), shell::Flow::next_test);
    EXPECT_TRUE(runtime::channel_open(m.channels(), 1));
    EXPECT_TRUE(runtime::channel_open(m.channels(), 2));
    // With 1 and 2 held, 3 is the lowest free number; neither call may have skipped or released
    // one.
    EXPECT_EQ(runtime::free_channel_number(m.channels()), 3);
}

}  // namespace
}  // namespace ondrel::commands
