// Real faults under the program itself, headless (keys from standard input, the transcript on
// standard output): the open-file limit set by `ulimit -n` against a script of "fopen,r"
// lines, a full disk (a small tmpfs, root only) and a read-only file as root. The transcript
// ends with the report, nothing after the failing line runs, the exit status is 0, nothing
// reaches standard error, and the data written before the fault is in the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "reliability/fault_support.hpp"
#include "support/program_run.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {
namespace {

ProgramOutcome run_in(const TemporaryDirectory& drive, const std::string& input,
                      std::vector<ResourceLimit> limits = {}) {
    return run_program({.directory = drive.path(), .input = input, .limits = std::move(limits)});
}

// The transcript's last row.
std::string last_line(const std::string& output) {
    std::string text = output;
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    const std::size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

void expect_report(const ProgramOutcome& outcome, int number) {
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.errors, "");
    EXPECT_TRUE(std::regex_match(
        last_line(outcome.output),
        std::regex("Error " + std::to_string(number) + R"( at pgm-ctr: [1-9][0-9]*)")))
        << outcome.output;
    EXPECT_EQ(outcome.output.find("not reached"), std::string::npos) << outcome.output;
}

TEST(HeadlessFaults, OpenFileLimitEndsAScriptWith67) {
    TemporaryDirectory drive;
    drive.write_file("X.TXT", "x\r\n");
    std::string script;
    for (int i = 0; i < 40; ++i) {
        script += "fopen,r x.txt\r\n";
    }
    drive.write_file("S.TXT", script + "display not reached\r\n");
    const ProgramOutcome outcome = run_in(drive, "do s.txt\ndisplay not reached\n",
                                          {{.resource = RLIMIT_NOFILE, .value = 16}});
    expect_report(outcome, 67);
}

TEST(HeadlessFaults, FullDiskKeepsWhatWasWritten) {
    TemporaryDirectory drive;
    SmallTmpfs small(drive.path() / "SMALL", "32k");
    if (!small.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
    }
    std::string source;
    for (int i = 0; i < 3000; ++i) {
        source += "a line of text that is copied over and over " + std::to_string(i) + "\r\n";
    }
    drive.write_file("BIG.TXT", source);
    const ProgramOutcome outcome =
        run_in(drive, "copy big.txt small\\out.txt\ndisplay not reached\n");
    expect_report(outcome, 61);
    const std::string written = drive.read_file("SMALL/out.txt");
    EXPECT_GT(written.size(), 16U * 1024U);
    EXPECT_EQ(written, source.substr(0, written.size()));
}

TEST(HeadlessFaults, ReadOnlyFileRefusedEvenToRoot) {
    TemporaryDirectory drive;
    drive.write_file("RO.TXT", "keep\r\n");
    std::filesystem::permissions(drive.path() / "RO.TXT", std::filesystem::perms::owner_read);
    const ProgramOutcome outcome = run_in(drive, "del ro.txt\ndisplay not reached\n");
    expect_report(outcome, 75);
    EXPECT_EQ(drive.read_file("RO.TXT"), "keep\r\n");
    std::filesystem::permissions(drive.path() / "RO.TXT", std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace ondrel::testing
