// The host's file-size limit (set with prlimit, as `ulimit -f`, systemd's LimitFSIZE= or a
// sandbox set it) under the built program: a write past it is the failure of that write, not
// the end of the shell. A copy onto a disk file ends with 61 and keeps what fitted; onto a
// printer port bound to a file with the port's I/O fault, 57, the bytes sent before it
// staying sent; in a terminal the report stays on the screen and the terminal's modes are
// put back. A program the shell starts meets the limit with the signal at its default again.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.hpp"
#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace ondrel::testing {
namespace {

constexpr int limit_bytes = 4096;

std::string limited(const std::string& command, int limit = limit_bytes) {
    return "prlimit --fsize=" + std::to_string(limit) + " " + command;
}

// Text well past the limit, in CR LF lines.
std::string long_text() {
    std::string text;
    for (int i = 0; text.size() < 4 * limit_bytes; ++i) {
        text += "line " + std::to_string(i) + " of a text longer than the limit\r\n";
    }
    return text;
}

// The transcript goes through a pipe, which the limit does not reach.
ProgramOutcome run_headless(const TemporaryDirectory& drive, const std::string& input,
                            std::vector<std::string> environment = {}, int limit = limit_bytes) {
    return run_program({.directory = drive.path(),
                        .input = input,
                        .environment = std::move(environment),
                        .limits = {{.resource = RLIMIT_FSIZE, .value = static_cast<rlim_t>(limit)}},
                        .output_through_pipe = true});
}

// A file the shell made, under the host name it was given in either case.
std::string read_either_case(const TemporaryDirectory& drive, std::string name) {
    if (!std::filesystem::exists(drive.path() / name)) {
        for (char& c : name) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return drive.read_file(name);
}

// A write that crosses the limit is cut short at it; one that starts at it would raise the
// signal, which must not end the shell: with no room at all, the first write does.
#ifdef __SANITIZE_THREAD__
// ThreadSanitizer writes a file of its own as the program starts, which no room at all refuses.
constexpr bool room_needed_to_start = true;
#else
constexpr bool room_needed_to_start = false;
#endif

TEST(FileSizeLimit, AWritePastTheLimitIsAnErrorOfTheWrite) {
    struct Case {
        const char* name;
        const char* target;   // the copy's target
        const char* written;  // the host file it lands in
        std::vector<std::string> environment;
        int limit;
        int error;
    };
    const Case cases[] = {
        {.name = "disk file cut short",
         .target = "b.txt",
         .written = "b.txt",
         .environment = {},
         .limit = limit_bytes,
         .error = 61},
        {.name = "disk file with no room",
         .target = "b.txt",
         .written = "b.txt",
         .environment = {},
         .limit = 0,
         .error = 61},
        {.name = "printer port",
         .target = "lpt1:",
         .written = "printed",
         .environment = {"ONDREL_LPT1=printed"},
         .limit = limit_bytes,
         .error = 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.limit == 0 && room_needed_to_start) {
            continue;
        }
        TemporaryDirectory drive;
        const std::string text = long_text();
        drive.write_file("A.TXT", text);
        const ProgramOutcome outcome =
            run_headless(drive, std::string("copy a.txt ") + c.target + "\ndisplay not reached\n",
                         c.environment, c.limit);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.errors, "");
        EXPECT_TRUE(std::regex_search(
            outcome.output,
            std::regex("\nError " + std::to_string(c.error) + R"( at pgm-ctr: \d+\n$)")))
            << outcome.output;
        EXPECT_EQ(outcome.output.find("not reached"), std::string::npos) << outcome.output;
        // What fitted is kept, byte for byte.
        EXPECT_EQ(read_either_case(drive, c.written),
                  text.substr(0, static_cast<std::size_t>(c.limit)));
    }
}

TEST(FileSizeLimit, AStartedProgramMeetsTheLimitAsWithoutTheShell) {
    TemporaryDirectory drive;
    // The signal at its default ends the writer, and its shell says so; ignored, the write
    // would fail and the writer go on. The interpreter is named, not left to the SHELL of
    // whoever runs the test.
    const ProgramOutcome outcome =
        run_headless(drive, "run sh -c \"head -c 10000 /dev/zero > big\"\n", {"COMSPEC=/bin/sh"});
    EXPECT_NE(outcome.output.find("File size limit exceeded\n"), std::string::npos)
        << outcome.output;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FileSizeLimit, TheTerminalIsPutBackAfterTheReport) {
    if (room_needed_to_start) {
        GTEST_SKIP() << "the sanitizer's own start needs room for a file";
    }
    TemporaryDirectory drive;
    drive.write_file("A.TXT", long_text());
    TmuxSession session("stty -a > before; " + limited(shell_quoted(ONDREL_BINARY), 0) +
                            "; stty -a > after; echo ENDED",
                        drive.path().string());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.wait_for(">")) << session.screen();
    session.type("copy a.txt b.txt");
    session.press("Enter");
    ASSERT_TRUE(session.wait_for("ENDED")) << session.screen();
    EXPECT_TRUE(
        std::regex_search(session.screen(), std::regex(R"(Error 61 at pgm-ctr: \d+\nENDED)")))
        << session.screen();
    const std::string before = read_file(drive.path() / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_file(drive.path() / "after"), before);
}

}  // namespace
}  // namespace ondrel::testing
