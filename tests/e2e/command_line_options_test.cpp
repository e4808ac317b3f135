// The built program's command line: help and version leave at once, a refused start says why
// in one line on standard error with exit status 2 and shows no screen, and each setting option
// reaches the run as its environment variable does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {
namespace {

// Runs the program with the words in the directory, with the input and the environment
// strings ("NAME=value") given.
ProgramOutcome run_with(const TemporaryDirectory& directory, std::vector<std::string> words,
                        const std::string& input = "", std::vector<std::string> environment = {}) {
    return run_program({.arguments = std::move(words),
                        .directory = directory.path(),
                        .input = input,
                        .environment = std::move(environment)});
}

TEST(CommandLineOptions, HelpAndVersionLeaveAtOnce) {
    TemporaryDirectory directory;
    for (const char* word : {"--help", "-h", "--version", "-V", "-hV", "--hel", "--vers"}) {
        SCOPED_TRACE(word);
        ProgramOutcome outcome = run_with(directory, {word}, "display never\n");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.errors, "");
        EXPECT_EQ(outcome.output.find("Tavrimo"), std::string::npos) << "no screen was shown";
        EXPECT_NE(outcome.output.find("ondrel"), std::string::npos);
    }
    ProgramOutcome help = run_with(directory, {"--help"});
    EXPECT_NE(help.output.find("\"exit\""), std::string::npos);
    EXPECT_NE(help.output.find("man ondrel"), std::string::npos);
}

TEST(CommandLineOptions, RefusedStartIsOneLineAndStatusTwo) {
    TemporaryDirectory directory;
    const std::vector<std::string> cases[] = {
        {"--bogus"},
        {"-x"},
        {"readme.txt"},
        {"--columns", "60"},
        {"--com", "x"},
        {"--", "--help"},
        {"--drive"},
        {"--drive", "D=no-such-directory"},
        {"--drive", "C=no-such-directory"},
        {"--lpt1=printout.txt", "--drive", "E=no-such-directory"},
    };
    for (const std::vector<std::string>& words : cases) {
        SCOPED_TRACE(words.front());
        ProgramOutcome outcome = run_with(directory, words, "display never\n");
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.output, "") << "the screen was not started";
        ASSERT_FALSE(outcome.errors.empty());
        EXPECT_EQ(outcome.errors.rfind("ondrel: ", 0), 0u);
        EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << "one line";
    }
    // A refused start touches nothing: the printer file named before the refusal is not made.
    EXPECT_FALSE(directory.exists("printout.txt"));
}

// A drive that is not there refuses the start as an option naming a missing directory does:
// the directory started in removed, or with a path longer than the host can open, and a drive
// variable naming a missing directory.
TEST(CommandLineOptions, StartOnADriveThatIsNotThereIsRefused) {
    TemporaryDirectory directory;
    const std::string name(100, 'd');
    const struct {
        const char* label;
        std::string script;  // run by bash, "$0" being the program
        std::vector<std::string> environment;
        std::string refusal;
    } cases[] = {
        {"removed",
         "mkdir gone && cd gone && rmdir ../gone && \"$0\"",
         {},
         "ondrel: the directory it was started in has been removed\n"},
        // 45 levels of 101 bytes: past the 4096 bytes a host path may have. The shell goes
        // down a level at a time, and removes the tree itself afterwards.
        {"too long",
         "top=$(pwd); n=0; while [ $n -lt 45 ]; do mkdir " + name + " && cd " + name +
             " || exit 9; n=$((n+1)); done; \"$0\"; s=$?; cd \"$top\" && rm -rf " + name +
             "; exit $s",
         {},
         "ondrel: the path of the directory it was started in is longer than the host allows"},
        {"drive variable",
         "\"$0\"",
         {"ONDREL_DRIVE_A=/nonexistent/dir"},
         "ondrel: ONDREL_DRIVE_A=/nonexistent/dir: no such directory\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        ProgramOutcome outcome = run_program({.program = "/bin/bash",
                                              .arguments = {"-c", test.script, ONDREL_BINARY},
                                              .directory = directory.path(),
                                              .input = "display never\n",
                                              .environment = test.environment});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.output, "") << "the screen was not started";
        EXPECT_EQ(outcome.errors.rfind(test.refusal, 0), 0U) << outcome.errors;
        EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << "one line";
    }
    EXPECT_FALSE(directory.exists(name));
}

TEST(CommandLineOptions, SettingsReachTheRun) {
    TemporaryDirectory directory;
    directory.write_file("start/HERE.TXT", "here\r\n");
    directory.write_file("other/THERE.TXT", "there\r\n");
    // The printer file and the drive are named relative to the directory the program was
    // started from, though --drive C= makes it start elsewhere.
    ProgramOutcome outcome =
        run_with(directory,
                 {"--drive", "C=start", "--drive=d=other", "--lpt1", "printout.txt", "--col", "40"},
                 "files\ncopy d:\\there.txt lpt1:\n"
                 "display 12345678901234567890123456789012345678901234\n");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_NE(outcome.output.find("HERE    .TXT"), std::string::npos) << outcome.output;
    EXPECT_EQ(directory.read_file("printout.txt"), "there\r\n");
    EXPECT_NE(outcome.output.find("\n1234567890123456789012345678901234567890\n"),
              std::string::npos)
        << "a 40-column screen wraps the line after 40 characters:\n"
        << outcome.output;
}

TEST(CommandLineOptions, AnOptionWinsOverItsVariable) {
    TemporaryDirectory directory;
    const std::string line = "display 12345678901234567890123456789012345678901234\n";
    const std::string whole = "\n12345678901234567890123456789012345678901234\n";
    EXPECT_EQ(run_with(directory, {}, line, {"ONDREL_COLUMNS=40"}).output.find(whole),
              std::string::npos);
    EXPECT_NE(run_with(directory, {"--columns", "80", "--"}, line, {"ONDREL_COLUMNS=40"})
                  .output.find(whole),
              std::string::npos);
}

// Help and version that cannot be written (a full disk, a closed output) are a failure, as
// with GNU tools: exit status 1 and "write error" on standard error.
TEST(CommandLineOptions, AnswerThatCannotBeWrittenIsAWriteError) {
    TemporaryDirectory directory;
    for (const char* word : {"--help", "--version", "-Vh"}) {
        SCOPED_TRACE(word);
        ProgramOutcome outcome = run_program(
            {.arguments = {word}, .directory = directory.path(), .output_to = "/dev/full"});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.errors, "ondrel: write error: No space left on device\n");
    }
}

}  // namespace
}  // namespace ondrel::testing
