// `--transcript FILE` in a real terminal (tmux): the screen on the terminal as usual, and FILE
// receiving the headless transcript as the run goes (rows as they leave the screen, the final
// screen at the end), also when a signal ends the run; the same file from a headless run
// holds what standard output gets.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/program_run.hpp"
#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace ondrel::testing {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The transcript with every clock line's time and date put as <clock>.
std::string without_clock(const std::string& transcript) {
    static const std::regex clock(R"(\d\d:\d\d:\d\d \d\d-\d\d-\d{4}>)");
    return std::regex_replace(transcript, clock, "<clock>>");
}

const std::string banner =
    "\n   \u263A Tavrimo Ondrel 1.00\n   By the Ondrel developers\n   Free to copy and share\n\n";

// A session whose inner shell writes its process id and becomes the program.
// No core file, and a sanitizer build leaves a SIGSEGV to the program's own handling.
std::string program_command(const std::string& options) {
    return "ulimit -c 0; export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0\"; "
           "sh -c 'echo $$ > pid; exec " +
           std::string(ONDREL_BINARY) + " " + options + "'; echo ENDED";
}

TEST(TranscriptFile, KeptBesideTheTerminalAsTheRunGoes) {
    TemporaryDirectory drive;
    TmuxSession session(program_command("--transcript record.txt"), drive.path().string());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for(">")) << session.screen();
    session.type("display hello");
    session.press("Enter");
    session.type("cls");
    session.press("Enter");
    ASSERT_TRUE(session.wait_until([](const std::vector<std::string>& rows) {
        return !rows.empty() && rows[0].ends_with(">");
    })) << session.screen();
    // The rows the clear took off the screen are in the file already.
    const std::filesystem::path record = drive.path() / "record.txt";
    for (int i = 0; i < 100 && read_file(record).find(">cls\n") == std::string::npos; ++i) {
        ::usleep(20 * 1000);
    }
    EXPECT_EQ(without_clock(read_file(record)),
              banner + "<clock>>display hello\nhello\n<clock>>cls\n");

    session.type("display after");
    session.press("Enter");
    session.type("exit");
    session.press("Enter");
    ASSERT_TRUE(session.wait_for("ENDED")) << session.screen();
    EXPECT_EQ(without_clock(read_file(record)), banner +
                                                    "<clock>>display hello\nhello\n<clock>>cls\n"
                                                    "<clock>>display after\nafter\n<clock>>exit\n");
    // The terminal showed the screen as it does without the option.
    EXPECT_NE(session.screen().find(">exit\nENDED"), std::string::npos) << session.screen();
}

TEST(TranscriptFile, WrittenWhenASignalEndsTheRun) {
    for (int signal_number : {SIGTERM, SIGHUP, SIGSEGV}) {
        SCOPED_TRACE(signal_number);
        TemporaryDirectory drive;
        TmuxSession session(program_command("--transcript record.txt"), drive.path().string());
        ASSERT_TRUE(session.started());
        ASSERT_TRUE(session.wait_for(">")) << session.screen();
        session.type("display one");
        session.press("Enter");
        session.type("display half typed");
        ASSERT_TRUE(session.wait_for(">display half typed")) << session.screen();
        const int pid = std::atoi(read_file(drive.path() / "pid").c_str());
        ASSERT_GT(pid, 1);
        ASSERT_EQ(::kill(pid, signal_number), 0);
        ASSERT_TRUE(session.wait_for("ENDED")) << session.screen();
        EXPECT_EQ(without_clock(read_file(drive.path() / "record.txt")),
                  banner + "<clock>>display one\none\n<clock>>display half typed\n");
    }
}

TEST(TranscriptFile, AHeadlessRunWritesTheSameAsItsStandardOutput) {
    TemporaryDirectory drive;
    const ProgramOutcome outcome = run_program({.arguments = {"--transcript", "record.txt"},
                                                .directory = drive.path(),
                                                .input = "display hello\nfiles\n"});
    ASSERT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.output.find("hello\n"), std::string::npos) << outcome.output;
    EXPECT_EQ(drive.read_file("record.txt"), outcome.output);
}

TEST(TranscriptFile, AFileThatCannotBeWrittenRefusesTheStart) {
    TemporaryDirectory drive;
    const ProgramOutcome outcome = run_program(
        {.arguments = {"--transcript", "no/such/dir/record.txt"}, .directory = drive.path()});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.output, "") << "nothing was shown";
    EXPECT_NE(outcome.errors.find("cannot write the transcript"), std::string::npos)
        << outcome.errors;
}

}  // namespace
}  // namespace ondrel::testing
