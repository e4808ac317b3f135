// The built program's command line: help and version leave at once, a refused start says why
// in one line on standard error with exit status 2 and shows no screen, and each setting option
// reaches the run as its environment variable does.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace ondrel::testing {
namespace {

struct Outcome {
    int status = -1;
    std::string output;
    std::string errors;
};

// Runs the program with the words (already quoted for the shell) in the directory, with the
// input piped in and the environment settings ("NAME=value ...") given.
Outcome run_program(const TemporaryDirectory& directory, const std::string& words,
                    const std::string& input = "", const std::string& settings = "") {
    directory.write_file("input", input);
    std::string command = "cd " + shell_quoted(directory.path().string()) + " && " + settings +
                          " " + shell_quoted(ONDREL_BINARY) + " " + words +
                          " < input > output 2> errors";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, directory.read_file("output"),
            directory.read_file("errors")};
}

TEST(CommandLineOptions, HelpAndVersionLeaveAtOnce) {
    TemporaryDirectory directory;
    for (const char* words : {"--help", "-h", "--version", "-V"}) {
        SCOPED_TRACE(words);
        Outcome outcome = run_program(directory, words, "display never\n");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.errors, "");
        EXPECT_EQ(outcome.output.find("Tavrimo"), std::string::npos) << "no screen was shown";
        EXPECT_NE(outcome.output.find("ondrel"), std::string::npos);
    }
    Outcome help = run_program(directory, "--help");
    EXPECT_NE(help.output.find("\"exit\""), std::string::npos);
    EXPECT_NE(help.output.find("man ondrel"), std::string::npos);
}

TEST(CommandLineOptions, RefusedStartIsOneLineAndStatusTwo) {
    TemporaryDirectory directory;
    const char* cases[] = {"--bogus",
                           "-x",
                           "readme.txt",
                           "--columns 60",
                           "--drive",
                           "--drive D=no-such-directory",
                           "--drive C=no-such-directory",
                           "--lpt1=printout.txt --drive E=no-such-directory"};
    for (const char* words : cases) {
        SCOPED_TRACE(words);
        Outcome outcome = run_program(directory, words, "display never\n");
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.output, "") << "the screen was not started";
        ASSERT_FALSE(outcome.errors.empty());
        EXPECT_EQ(outcome.errors.rfind("ondrel: ", 0), 0u);
        EXPECT_EQ(outcome.errors.find('\n'), outcome.errors.size() - 1) << "one line";
    }
    // A refused start touches nothing: the printer file named before the refusal is not made.
    EXPECT_FALSE(directory.exists("printout.txt"));
}

TEST(CommandLineOptions, SettingsReachTheRun) {
    TemporaryDirectory directory;
    directory.write_file("start/HERE.TXT", "here\r\n");
    directory.write_file("other/THERE.TXT", "there\r\n");
    // The printer file and the drive are named relative to the directory the program was
    // started from, though --drive C= makes it start elsewhere.
    Outcome outcome = run_program(directory,
                                  "--drive C=start --drive=d=other --lpt1 printout.txt "
                                  "--columns 40",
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
    EXPECT_EQ(run_program(directory, "", line, "ONDREL_COLUMNS=40").output.find(whole),
              std::string::npos);
    EXPECT_NE(run_program(directory, "--columns 80", line, "ONDREL_COLUMNS=40").output.find(whole),
              std::string::npos);
}

}  // namespace
}  // namespace ondrel::testing
