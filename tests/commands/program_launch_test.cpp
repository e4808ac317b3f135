// Whole runs of "execute", "open" and "run" with the POSIX shell as the command interpreter:
// where the child runs and what it is given, where its output lands and where the shell goes
// on, and the errors of a launch that cannot start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/shell_harness.hpp"

namespace {

using ondrel::platform::Environment;
using ondrel::testing::banner_text;
using ondrel::testing::ShellHarness;

// Compared as literal text, so the expectations below hold only while the harness shows this same
// time at each prompt, also after a child has run.
const std::string prompt = "07:05:09 03-09-2003>";
const std::string interpreter = "/bin/sh";

// A harness whose environment names the interpreter (and a search path for its commands).
void name_interpreter(ShellHarness& harness, const std::string& comspec_string) {
    std::vector<std::string> strings = {"PATH=/usr/local/bin:/usr/bin:/bin"};
    // An empty string stands for no entry at all, which is how the "no COMSPEC" case leaves the
    // shell without an interpreter.
    if (!comspec_string.empty()) {
        strings.push_back(comspec_string);
    }
    // Replaces the environment as a whole, so the shell sees PATH and at most one further string.
    // Call it before run().
    harness.test.environment = Environment(strings);
}

// Runs the lines in a fresh harness and returns the final screen, banner included. The exit code
// is checked with EXPECT because the ASSERT macros cannot be used in a function that returns a
// value.
std::string run_lines(const std::vector<std::string>& lines) {
    ShellHarness harness;
    name_interpreter(harness, "COMSPEC=" + interpreter);
    harness.type_lines(lines);
    EXPECT_EQ(harness.run(), 0);
    return harness.screen();
}

TEST(ProgramLaunch, ChildRunsInTheCurrentDirectoryOnTheLowerCasedCommand) {
    ShellHarness harness;
    name_interpreter(harness, "COMSPEC=" + interpreter);
    // Written for its directory: SUB has to exist before "cd sub" can enter it.
    harness.drive.write_file("SUB/KEEP.TXT", "");
    harness.type_lines({"cd sub", "RUN ECHO Made Here > OUT.TXT"});
    EXPECT_EQ(harness.run(), 0);
    // The interpreter makes the redirected file itself, so the host name is the lower-cased
    // out.txt, not OUT.TXT. The text "made here" shows that the arguments were lowered along with
    // the command word.
    EXPECT_EQ(harness.drive.read_file("SUB/out.txt"), "made here\n");
    EXPECT_FALSE(harness.drive.exists("out.txt"));
}

TEST(ProgramLaunch, OutputLandsAtTheCursorAndTheShellGoesOnFromTheChildsCursor) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string after_banner;
    };
    // The cases differ in where the child leaves the cursor. After "abc" the prompt follows on the
    // same row. "%80s" pads x to 79 blanks and x, which fills a row exactly, so the prompt starts
    // on the next row with no blank row between. In "kill -9 $$" the interpreter kills itself, so
    // an end by signal is covered as well as exit code 3.
    const Case cases[] = {
        {.name = "a line of output",
         .lines = {"run echo hello"},
         .after_banner = prompt + "run echo hello\nhello\n" + prompt},
        {.name = "output without a line end",
         .lines = {"run printf abc"},
         .after_banner = prompt + "run printf abc\nabc" + prompt},
        {.name = "the chain and the cycle go on without a banner",
         .lines = {"run echo one", "display two"},
         .after_banner = prompt + "run echo one\none\n" + prompt + "display two\ntwo\n" + prompt},
        {.name = "a child that writes nothing",
         .lines = {"run true"},
         .after_banner = prompt + "run true\n" + prompt},
        {.name = "the exit status is not looked at",
         .lines = {"run exit 3", "run kill -9 $$"},
         .after_banner = prompt + "run exit 3\n" + prompt + "run kill -9 $$\n" + prompt},
        {.name = "a full row leaves the shell on the next one",
         .lines = {"run printf %80s x"},
         .after_banner = prompt + "run printf %80s x\n" + std::string(79, ' ') + "x\n" + prompt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run_lines(c.lines), banner_text() + c.after_banner);
    }
}

TEST(ProgramLaunch, ChildAtTheBottomRowMovesTheScreenUp) {
    // Twenty lines fill the screen below the banner; the child's last line ends on row 24 and
    // its cursor on row 25, where the console never writes.
    std::vector<std::string> rows;
    for (int i = 1; i <= 30; ++i) {
        rows.push_back(std::to_string(i));
    }
    ShellHarness harness;
    name_interpreter(harness, "COMSPEC=" + interpreter);
    harness.type_lines({"run seq 1 30"});
    EXPECT_EQ(harness.run(), 0);
    std::vector<std::string> screen = harness.rows();
    // Asserted, since the lines below index up to row 24.
    ASSERT_EQ(screen.size(), 25u);
    EXPECT_EQ(screen[22], "30");
    EXPECT_EQ(screen[23], prompt);
    EXPECT_EQ(screen[24], "");
    for (int row = 0; row < 23; ++row) {
        // Row 0 holds "8" and row 22 holds "30": the banner, the entry row and the numbers 1 to 7
        // have scrolled off the top.
        EXPECT_EQ(screen[static_cast<std::size_t>(row)], std::to_string(row + 8));
    }
}

TEST(ProgramLaunch, ExecuteAndOpenStartOverFromTheBanner) {
    struct Case {
        const char* line;
        const char* file;  // what the command leaves, proof that it ran
    };
    const Case cases[] = {
        {.line = "execute echo x > done.txt", .file = "done.txt"},
        {.line = "open echo x > done.txt", .file = "done.txt"},
        {.line = "execute", .file = nullptr},
        {.line = "open", .file = nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ShellHarness harness;
        name_interpreter(harness, "COMSPEC=" + interpreter);
        // The first line puts text on the screen that must be gone at the end, which is what tells
        // these two commands from "run".
        harness.type_lines({"display before", c.line});
        EXPECT_EQ(harness.run(), 0);
        EXPECT_EQ(harness.screen(), banner_text() + prompt);
        // Without an argument there is no command to leave a file, so the screen alone is checked.
        if (c.file != nullptr) {
            EXPECT_EQ(harness.drive.read_file(c.file), "x\n");
        }
    }
}

TEST(ProgramLaunch, OnlyTheFirst124CharactersOfTheCommandPass) {
    // A 200-character command: "echo " and 195 letters; "echo " and 119 of them pass.
    const std::string command = "echo " + std::string(195, 'x');
    const std::string screen = run_lines({"run " + command});
    // The 119 letters that pass make one full row of 80 and a second of 39, followed by the
    // prompt.
    const std::string shown = std::string(80, 'x') + "\n" + std::string(39, 'x') + "\n" + prompt;
    // The line end in front ties the letters to the start of a row. The echoed entry cannot match:
    // its 20 + 4 + 200 characters wrap into rows of 80, 80 and 64, and no row of 39 letters
    // follows.
    EXPECT_NE(screen.find("\n" + shown), std::string::npos) << screen;
    EXPECT_EQ(screen.substr(screen.size() - shown.size()), shown);
}

TEST(ProgramLaunch, ScriptGoesOnAfterALaunchOnItsOpenChannel) {
    // The script is read line by line from its channel, which stays open across the launch.
    ShellHarness harness;
    name_interpreter(harness, "COMSPEC=" + interpreter);
    harness.drive.write_file("S.BAT", "run echo one\r\ndisplay two\r\nrun echo three\r\n");
    // The last line is typed at the keyboard, so "four" can appear only once the script has come
    // to its end.
    harness.type_lines({"do s.bat", "display four"});
    EXPECT_EQ(harness.run(), 0);
    const std::string screen = harness.screen();
    // The line ends on both sides pick out the child's output, because in the echoed "run echo
    // one" the word has a blank before it.
    const std::size_t one = screen.find("\none\n");
    const std::size_t two = screen.find("\ntwo\n");
    const std::size_t three = screen.find("\nthree\n");
    const std::size_t four = screen.find("\nfour\n");
    // npos is the largest size_t, so the rising chain together with the last check also proves
    // that two, three and four were found.
    ASSERT_NE(one, std::string::npos) << screen;
    EXPECT_LT(one, two) << screen;
    EXPECT_LT(two, three) << screen;
    EXPECT_LT(three, four) << screen;
    EXPECT_NE(four, std::string::npos) << screen;
}

TEST(ProgramLaunch, StartFailuresEndTheRunWithTheirError) {
    // Stays in scope through the loop, since the COMSPEC paths below point into its drive.
    ShellHarness probe;  // only for a scratch directory
    const std::string dir = probe.drive.path().string();
    probe.drive.write_file("plain.txt", "echo not a program\n");
    ::chmod((dir + "/plain.txt").c_str(), 0644);
    struct Case {
        const char* name;
        std::string comspec_string;
        std::string report;
    };
    // The error tells how far the path leads: 53 when just the last name is missing, 76 when a
    // directory on the way is missing, and 75 when the path exists but cannot be executed, be it a
    // plain file of mode 0644 or a directory. Without an exact upper-case COMSPEC the error is 5.
    const Case cases[] = {
        {.name = "no COMSPEC", .comspec_string = "", .report = "Error 5 at pgm-ctr: "},
        {.name = "COMSPEC in lower case is not it",
         .comspec_string = "comspec=" + interpreter,
         .report = "Error 5 at pgm-ctr: "},
        {.name = "missing program",
         .comspec_string = "COMSPEC=" + dir + "/nothing",
         .report = "Error 53 at pgm-ctr: "},
        {.name = "missing directory",
         .comspec_string = "COMSPEC=" + dir + "/no/sh",
         .report = "Error 76 at pgm-ctr: "},
        {.name = "not executable",
         .comspec_string = "COMSPEC=" + dir + "/plain.txt",
         .report = "Error 75 at pgm-ctr: "},
        {.name = "a directory",
         .comspec_string = "COMSPEC=" + dir,
         .report = "Error 75 at pgm-ctr: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness harness;
        name_interpreter(harness, c.comspec_string);
        harness.type_lines({"run echo x > made.txt", "display after"});
        // A run ended by an error still returns 0, so the failure shows on the screen alone.
        EXPECT_EQ(harness.run(), 0);
        const std::string screen = harness.screen();
        const std::string expected =
            banner_text() + prompt + "run echo x > made.txt\n\n" + c.report;
        // Compares just the start, because the report goes on after "pgm-ctr: " with text that is
        // not checked here.
        EXPECT_EQ(screen.substr(0, expected.size()), expected);
        // Neither the echo of the second line nor its output may appear, so the run ended at the
        // failed launch.
        EXPECT_EQ(screen.find("after"), std::string::npos);
        EXPECT_FALSE(harness.drive.exists("made.txt"));
    }
}

TEST(ProgramLaunch, InterpreterFoundByTheBlanksRule) {
    // "COMSPEC" followed by a blank names the interpreter too, with the blanks skipped.
    ShellHarness harness;
    // Blanks take the place of "=" here. The file written by the child proves that the path behind
    // them was started.
    name_interpreter(harness, "COMSPEC   " + interpreter);
    harness.type_lines({"run echo found > found.txt"});
    EXPECT_EQ(harness.run(), 0);
    EXPECT_EQ(harness.drive.read_file("found.txt"), "found\n");
}

}  // namespace
