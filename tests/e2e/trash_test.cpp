// `del` with `--trash` (or ONDREL_TRASH=1) in the built program: the shell shows exactly what
// it shows without it, the files are in the trash of a temporary XDG_DATA_HOME with their
// .trashinfo, trash-cli lists them and brings one back; a trash that cannot be written ends
// the run as a refused delete does, with every file still there.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/program_run.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;

std::string without_clock(const std::string& transcript) {
    static const std::regex clock(R"(\d\d:\d\d:\d\d \d\d-\d\d-\d{4}>)");
    return std::regex_replace(transcript, clock, "<clock>>");
}

void fill(const TemporaryDirectory& drive) {
    drive.write_file("a.txt", "one\r\n");
    drive.write_file("b.txt", "two\r\n");
    drive.write_file("keep.dat", "three\r\n");
}

ProgramOutcome run_shell(const TemporaryDirectory& drive, const std::string& input,
                         std::vector<std::string> arguments, std::vector<std::string> environment) {
    return run_program({.arguments = std::move(arguments),
                        .directory = drive.path(),
                        .input = input,
                        .environment = std::move(environment)});
}

TEST(TrashedDelete, DelIntoTheTrashShowsWhatDelShows) {
    const std::string input = "del *.txt\nfiles\ndel a.txt\n";
    TemporaryDirectory plain_drive;
    fill(plain_drive);
    const ProgramOutcome plain = run_shell(plain_drive, input, {}, {});
    for (bool by_variable : {false, true}) {
        SCOPED_TRACE(by_variable ? "ONDREL_TRASH=1" : "--trash");
        TemporaryDirectory data;
        TemporaryDirectory drive;
        fill(drive);
        std::vector<std::string> environment = {"XDG_DATA_HOME=" + data.path().string()};
        if (by_variable) {
            environment.push_back("ONDREL_TRASH=1");
        }
        const ProgramOutcome trashed = run_shell(
            drive, input,
            by_variable ? std::vector<std::string>{} : std::vector<std::string>{"--trash"},
            environment);
        EXPECT_EQ(trashed.status, 0);
        EXPECT_EQ(without_clock(trashed.output), without_clock(plain.output));
        EXPECT_NE(trashed.output.find("Error 53 at pgm-ctr: 411"), std::string::npos)
            << trashed.output;
        EXPECT_FALSE(drive.exists("a.txt"));
        EXPECT_TRUE(drive.exists("keep.dat"));
        EXPECT_EQ(data.read_file("Trash/files/a.txt"), "one\r\n");
        EXPECT_EQ(data.read_file("Trash/files/b.txt"), "two\r\n");
        const std::string info = data.read_file("Trash/info/a.txt.trashinfo");
        EXPECT_NE(info.find("Path=" + fs::canonical(drive.path()).string() + "/a.txt\n"),
                  std::string::npos)
            << info;

        if (!program_on_path("trash-list")) {
            continue;  // trash-cli is not installed here
        }
        const ProgramOutcome listed = run_program(
            {.program = "trash-list", .directory = drive.path(), .environment = environment});
        EXPECT_NE(listed.output.find(fs::canonical(drive.path()).string() + "/b.txt"),
                  std::string::npos)
            << listed.output << listed.errors;
        // trash-restore asks which one; each is listed once, so either answer brings one back.
        const ProgramOutcome restored = run_program({.program = "trash-restore",
                                                     .directory = drive.path(),
                                                     .input = "0\n",
                                                     .environment = environment});
        EXPECT_TRUE(drive.exists("a.txt") != drive.exists("b.txt"))
            << restored.output << restored.errors;
    }
}

TEST(TrashedDelete, ATrashThatCannotBeWrittenIsARefusedDelete) {
    TemporaryDirectory data;
    data.write_file("Trash", "not a directory");
    TemporaryDirectory drive;
    fill(drive);
    const ProgramOutcome run =
        run_shell(drive, "del *.txt\n", {"--trash"}, {"XDG_DATA_HOME=" + data.path().string()});
    EXPECT_NE(run.output.find("\nError 75 at pgm-ctr: 411\n"), std::string::npos) << run.output;
    EXPECT_EQ(drive.read_file("a.txt"), "one\r\n");
    EXPECT_EQ(drive.read_file("b.txt"), "two\r\n");
}

}  // namespace
}  // namespace ondrel::testing
