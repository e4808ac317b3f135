// Golden screens of whole runs: the banner, the prompt row, the lower-casing and field steps,
// the clock and screen commands, scrolling below the banner, the end by "exit", by the end of
// the input and by a run-time error, and the line-by-line run of a "do" script.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/shell_harness.hpp"

namespace {

using ondrel::testing::banner_text;
using ondrel::testing::ShellHarness;

// The harness's starting clock as the prompt shows it. It is 20 characters long, so the cursor
// waits in column 21.
const std::string prompt = "07:05:09 03-09-2003>";

// The screen after a run of the lines, then the end of the input.
std::string run_lines(const std::vector<std::string>& lines) {
    // A fresh harness for each call keeps a clock set by one case, or text left on its screen, out
    // of the next.
    ShellHarness harness;
    harness.type_lines(lines);
    EXPECT_EQ(harness.run(), 0);
    return harness.screen();
}

TEST(PromptCycle, BannerAndFirstPrompt) {
    ShellHarness harness;
    EXPECT_EQ(harness.run(), 0);
    // Raw strings take no escapes, so the 01h byte stands in an ordinary literal between two raw
    // ones. The text begins with a line end: row 1 is empty and the prompt comes in row 6.
    EXPECT_EQ(harness.screen(), R"(
   )"
                                "\x01"
                                R"( Tavrimo Ondrel 1.00
   By the Ondrel developers
   Free to copy and share

07:05:09 03-09-2003>)");
    EXPECT_EQ(harness.test.video.grid().cursor(), (ondrel::platform::Position{6, 21}));
}

TEST(PromptCycle, LinesAndWhatTheyShow) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        // Ends with a prompt, because the shell asks for another line before it finds the input at
        // its end.
        std::string after_banner;
    };
    // The echo keeps the line as typed, while the command works on the changed one: "display
    // Hello, World" is echoed in full but shows "hello". Setting the clock changes the prompts
    // after it too, so those two cases spell them out: "time=10:55" gives 10:55:00, and the year
    // 99 becomes 1999.
    const Case cases[] = {
        {.name = "empty line", .lines = {""}, .after_banner = prompt + "\n" + prompt},
        {.name = "time", .lines = {"time"}, .after_banner = prompt + "time\n07:05:09\n" + prompt},
        {.name = "date", .lines = {"date"}, .after_banner = prompt + "date\n03-09-2003\n" + prompt},
        {.name = "upper case",
         .lines = {"TIME"},
         .after_banner = prompt + "TIME\n07:05:09\n" + prompt},
        {.name = "leading blanks dropped",
         .lines = {"  time"},
         .after_banner = prompt + "  time\n07:05:09\n" + prompt},
        {.name = "trailing blank kept",
         .lines = {"time "},
         .after_banner = prompt + "time\n" + prompt},
        {.name = "exit now is no exit",
         .lines = {"exit now", "exitx"},
         .after_banner = prompt + "exit now\n" + prompt + "exitx\n" + prompt},
        {.name = "clsx does nothing",
         .lines = {"clsx"},
         .after_banner = prompt + "clsx\n" + prompt},
        {.name = "display is lower-cased and cut at the comma",
         .lines = {"display Hello, World"},
         .after_banner = prompt + "display Hello, World\nhello\n" + prompt},
        {.name = "quoted line keeps its comma",
         .lines = {"\"display a,b\" c"},
         .after_banner = prompt + "\"display a,b\" c\na,b\n" + prompt},
        {.name = "set then show the time",
         .lines = {"time=10:55", "time"},
         .after_banner =
             prompt + "time=10:55\n10:55:00 03-09-2003>time\n10:55:00\n10:55:00 03-09-2003>"},
        {.name = "set then show the date",
         .lines = {"date=12/25/99", "date"},
         .after_banner =
             prompt + "date=12/25/99\n07:05:09 12-25-1999>date\n12-25-1999\n07:05:09 12-25-1999>"},
        {.name = "comment",
         .lines = {"; comment", ";;"},
         .after_banner = prompt + "; comment\n" + prompt + ";;\n" + prompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_lines(c.lines), banner_text() + c.after_banner);
    }
}

TEST(PromptCycle, ClsClearsEveryRowAndThePromptFollowsOnRowOne) {
    ShellHarness harness;
    // The scrolling test finds the last row blank after ordinary output, so a mark put there tests
    // that cls reaches that row as well. The grid counts rows from 1 and rows() from 0: row 25 is
    // rows()[24].
    harness.test.video.grid().at(25, 3).code = 'Z';
    harness.type_lines({"display x", " cls"});
    harness.run();
    EXPECT_EQ(harness.screen(), prompt);
    EXPECT_EQ(harness.rows()[24], "");
}

TEST(PromptCycle, ExitEndsAtOnceAndWritesNothing) {
    ShellHarness harness;
    harness.type_lines({"exit", "display never"});
    EXPECT_EQ(harness.run(), 0);
    EXPECT_EQ(harness.screen(), banner_text() + prompt + "exit");
    EXPECT_EQ(harness.test.video.grid().cursor(), (ondrel::platform::Position{7, 1}));
    // "display never" is 13 keys and Enter makes 14: the second line was typed but not read.
    EXPECT_EQ(harness.test.keyboard.keys_left(), 14U);
}

TEST(PromptCycle, RunTimeErrorEndsWithTheReportOnANewRow) {
    struct Case {
        const char* line;
        const char* report;
    };
    // An hour past 23, a year before 1980, commas as separators and a blank before the time all
    // raise the same error number.
    const Case cases[] = {
        {.line = "time=24", .report = "Error 5 at pgm-ctr: "},
        {.line = "date=1-1-1979", .report = "Error 5 at pgm-ctr: "},
        {.line = "date=12,25,1999", .report = "Error 5 at pgm-ctr: "},
        {.line = "time= 10:30", .report = "Error 5 at pgm-ctr: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ShellHarness harness;
        harness.type_lines({c.line, "display never"});
        EXPECT_EQ(harness.run(), 0);
        const auto rows = harness.rows();
        // The entry ended its row; the report's line end leaves one empty row.
        EXPECT_EQ(rows[5], prompt + c.line);
        EXPECT_EQ(rows[6], "");
        // The location may be any number without a leading zero, so the test does not depend on
        // its value.
        EXPECT_TRUE(std::regex_match(rows[7], std::regex(std::string(c.report) + "[1-9][0-9]*")))
            << rows[7];
        EXPECT_EQ(rows[8], "");
        EXPECT_EQ(harness.test.keyboard.keys_left(), 14U);
        // The cursor counts from 1, so row 8 is rows[7]: it stays in the report's own row, with no
        // line end after it.
        EXPECT_EQ(harness.test.video.grid().cursor().row, 8);
    }
}

TEST(PromptCycle, SameFailingCallGivesTheSameLocation) {
    std::vector<std::string> reports;
    // An error ends the run, so each line needs its own harness. Both bad times fail at one place
    // and must report one location; the bad date fails elsewhere and must report another.
    for (const char* line : {"time=24", "time=x", "date=1"}) {
        ShellHarness harness;
        harness.type_lines({line});
        harness.run();
        reports.push_back(harness.rows()[7]);
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_NE(reports[0], reports[2]);
}

TEST(PromptCycle, TheWindowScrollsAndTheLastRowStaysBlank) {
    ShellHarness harness;
    std::vector<std::string> lines;
    // Each line takes two rows, its echo and its output, so 30 lines need 60 and must scroll a
    // 25-row screen. At the end the last echo, its output and the new prompt fill rows 22 to 24.
    for (int i = 0; i < 30; ++i) {
        lines.push_back("display line " + std::to_string(i));
    }
    harness.type_lines(lines);
    harness.run();
    const auto rows = harness.rows();
    EXPECT_EQ(rows[22], "line 29");
    EXPECT_EQ(rows[23], prompt);
    EXPECT_EQ(rows[24], "");
    EXPECT_EQ(rows[21], prompt + "display line 29");
}

TEST(PromptCycle, ScriptRunsLineByLineThenThePromptComesBack) {
    ShellHarness harness;
    // The file is named in capitals and asked for in small letters. The script mixes case and
    // holds an empty line, to show that its lines are lower-cased like typed ones and that an
    // empty one shows nothing.
    harness.drive.write_file("SCRIPT.TXT", "display one\r\nDISPLAY Two\r\n\r\ntime\r\n");
    // The second "do" finds channel 8 closed again.
    harness.type_lines({"do script.txt", "do script.txt"});
    harness.run();
    // Only output: script lines are neither echoed nor given a prompt.
    const std::string run = "one\ntwo\n07:05:09\n";
    EXPECT_EQ(harness.screen(), banner_text() + prompt + "do script.txt\n" + run + prompt +
                                    "do script.txt\n" + run + prompt);
}

TEST(PromptCycle, ScriptGoesOnAfterTheBannerOfExecute) {
    ShellHarness harness;
    // COMSPEC is the DOS variable that names the command interpreter. Here it names the POSIX
    // shell, where "true" succeeds without output.
    harness.test.environment = ondrel::platform::Environment({"COMSPEC=/bin/sh"});
    harness.drive.write_file("GO.TXT", "display before\r\nexecute true\r\ndisplay after\r\n");
    harness.type_lines({"do go.txt", "display typed"});
    harness.run();
    // "before" is gone because the banner comes up again on a cleared screen. "after" stands
    // directly below it, without a prompt, since the script is still running.
    EXPECT_EQ(harness.screen(),
              banner_text() + "after\n" + prompt + "display typed\ntyped\n" + prompt);
}

TEST(PromptCycle, ScriptLineExitEndsTheProgram) {
    ShellHarness harness;
    harness.drive.write_file("END.BAT", "display bye\r\nexit\r\ndisplay never\r\n");
    harness.type_lines({"do end.bat", "display never"});
    harness.run();
    // No prompt follows "bye": exit in a script ends the whole program, so neither the rest of the
    // script nor the second typed line runs.
    EXPECT_EQ(harness.screen(), banner_text() + prompt + "do end.bat\nbye");
}

TEST(PromptCycle, FailingScriptLineEndsWithTheReport) {
    ShellHarness harness;
    harness.drive.write_file("BAD.TXT", "display a\r\ntime=99\r\ndisplay never\r\n");
    harness.type_lines({"do bad.txt"});
    harness.run();
    const auto rows = harness.rows();
    // rows[5] holds the prompt with "do bad.txt", so the script's output starts at rows[6]. The
    // report begins with a line end, which leaves rows[7] empty.
    EXPECT_EQ(rows[6], "a");
    EXPECT_EQ(rows[7], "");
    EXPECT_EQ(rows[8].rfind("Error 5 at pgm-ctr: ", 0), 0U) << rows[8];
}

}  // namespace
