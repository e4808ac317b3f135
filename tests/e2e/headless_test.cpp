// The program without a terminal: keys from standard input, the transcript on standard
// output, checked whole. Every row appears once, in order: rows as they scroll out of the
// window or are cleared, then the final screen down to its last row that is not blank.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {
namespace {

// Runs the program on input in the drive's directory with the environment strings added;
// its standard output, with every clock text of the prompt replaced by "<clock>".
std::string transcript(const TemporaryDirectory& drive, const std::string& input,
                       const std::vector<std::string>& environment) {
    const ProgramOutcome outcome =
        run_program({.directory = drive.path(), .input = input, .environment = environment});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
    static const std::regex clock(R"(\d\d:\d\d:\d\d \d\d-\d\d-\d{4}>)");
    return std::regex_replace(outcome.output, clock, "<clock>>");
}

const std::string banner =
    "\n"
    "   \u263A Tavrimo Ondrel 1.00\n"
    "   By the Ondrel developers\n"
    "   Free to copy and share\n"
    "\n";

TEST(Headless, TranscriptOfARun) {
    std::string scrolled_input;
    std::string scrolled_rows;
    for (int i = 1; i <= 15; ++i) {
        scrolled_input += "display line " + std::to_string(i) + "\n";
        scrolled_rows +=
            "<clock>>display line " + std::to_string(i) + "\nline " + std::to_string(i) + "\n";
    }
    struct Case {
        const char* name;
        std::string input;
        std::string output;
        bool location_follows = false;         // the output ends with an error location and LF
        std::vector<std::string> environment;  // environment strings for the run
    };
    const Case cases[] = {
        {.name = "commands and exit",
         .input = "display Hello\nexit\n",
         .output = banner + "<clock>>display Hello\nhello\n<clock>>exit\n"},
        {.name = "end of input ends the program as exit does",
         .input = "display Hello\n",
         .output = banner + "<clock>>display Hello\nhello\n<clock>>\n"},
        {.name = "CR LF and a lone CR are Enter; a last line without a line end runs",
         .input = "display one\r\ndisplay two\rdisplay three",
         .output = banner + "<clock>>display one\none\n<clock>>display two\ntwo\n" +
                   "<clock>>display three\nthree\n<clock>>\n"},
        {.name = "a last line without a line end runs before the end, also a script",
         .input = "display four\nexit",
         .output = banner + "<clock>>display four\nfour\n<clock>>exit\n"},
        {.name = "cleared rows go to the transcript",
         .input = "display before\ncls\ndisplay after\n",
         .output = banner + "<clock>>display before\nbefore\n<clock>>cls\n" +
                   "<clock>>display after\nafter\n<clock>>\n"},
        {.name = "rows scrolled out of the window, each once",
         .input = scrolled_input,
         .output = banner + scrolled_rows + "<clock>>\n"},
        {.name = "UTF-8 to code page 437; characters it cannot hold are dropped",
         .input = "display \xc3\xa9\xe2\x82\xac\xe2\x94\x80x\n",
         .output = banner + "<clock>>display \xc3\xa9\xe2\x94\x80x\n\xc3\xa9\xe2\x94\x80x\n" +
                   "<clock>>\n"},
        {.name = "the 40-column screen",
         .input = "display 12345678901234567890123456789012345\n",
         .output = banner + "<clock>>display 123456789012\n34567890123456789012345\n" +
                   "12345678901234567890123456789012345\n<clock>>\n",
         .environment = {"ONDREL_COLUMNS=40"}},
        {.name = "any other column setting is the 80-column screen",
         .input = "display 12345678901234567890123456789012345\n",
         .output = banner + "<clock>>display 12345678901234567890123456789012345\n" +
                   "12345678901234567890123456789012345\n<clock>>\n",
         .environment = {"ONDREL_COLUMNS=41"}},
        {.name = "an error report ends the transcript",
         .input = "time=99\ndisplay never\n",
         .output = banner + "<clock>>time=99\n\nError 5 at pgm-ctr: ",
         .location_follows = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory drive;
        std::string output = transcript(drive, c.input, c.environment);
        if (c.location_follows) {
            ASSERT_TRUE(output.starts_with(c.output)) << output;
            EXPECT_TRUE(std::regex_match(output.substr(c.output.size()), std::regex(R"(\d+\n)")))
                << output;
        } else {
            EXPECT_EQ(output, c.output);
        }
    }
}

}  // namespace
}  // namespace ondrel::testing
