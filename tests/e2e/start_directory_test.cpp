// Where a launched program starts, headless on the built program: in the directory «curdir»
// shows, also without /proc (a mount namespace with an empty file system over it, root only)
// and after the directory was replaced on the host by another of the same name; and nowhere
// at all (error 76, nothing run) when the directory was removed or now leads outside the drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program_run.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {
namespace {

// The transcript of the program run in the drive's directory on input, with the POSIX shell
// as its interpreter and the environment strings added; started through wrapper (words
// that run the program named by their last word their own way) when there is one.
std::string run_headless(const TemporaryDirectory& drive, const std::string& input,
                         std::vector<std::string> environment,
                         std::vector<std::string> wrapper = {}) {
    environment.insert(environment.end(), {"SHELL=/bin/sh", "COMSPEC=/bin/sh"});
    ProgramStart start{.directory = drive.path(),
                       .input = input,
                       .environment = std::move(environment),
                       .errors_with_output = true};
    if (!wrapper.empty()) {
        start.program = wrapper.front();
        start.arguments.assign(wrapper.begin() + 1, wrapper.end());
        start.arguments.emplace_back(ONDREL_BINARY);
    }
    return run_program(std::move(start)).output;
}

bool has_error(const std::string& transcript, int number) {
    return transcript.find("\nError " + std::to_string(number) + " at pgm-ctr: ") !=
           std::string::npos;
}

TEST(StartDirectory, AChildRunsWhereCurdirSaysOrNotAtAll) {
    struct Case {
        const char* name;
        const char* change;  // what another program does to SUB while the shell is in it
        bool runs;           // the launch after it runs (in the SUB there is then)
    };
    const Case cases[] = {
        {.name = "left alone", .change = "true", .runs = true},
        {.name = "removed", .change = "cd .. && rm -r sub", .runs = false},
        {.name = "replaced by another directory",
         .change = "cd .. && mv sub old && mkdir sub",
         .runs = true},
        {.name = "re-linked outside the drive",
         .change = "cd .. && mv sub old && ln -s \"$OUTSIDE\" sub",
         .runs = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory drive;
        TemporaryDirectory outside;
        drive.write_file("precious.o", "keep");
        drive.write_file("sub/scratch.o", "");
        outside.write_file("victim.o", "keep");
        const std::string transcript =
            run_headless(drive,
                         "cd sub\nrun sh -c \"" + std::string(c.change) +
                             "\"\nrun sh -c \"pwd; rm -f *.o\"\ndisplay after the launch\n",
                         {"OUTSIDE=" + outside.path().string()});
        EXPECT_EQ(drive.read_file("precious.o"), "keep");
        EXPECT_EQ(outside.read_file("victim.o"), "keep");
        if (c.runs) {
            EXPECT_NE(transcript.find("\n" + (drive.path() / "sub").string() + "\n"),
                      std::string::npos)
                << transcript;
            EXPECT_NE(transcript.find("\nafter the launch\n"), std::string::npos) << transcript;
        } else {
            EXPECT_TRUE(has_error(transcript, 76)) << transcript;
            EXPECT_EQ(transcript.find("\nafter the launch\n"), std::string::npos) << transcript;
        }
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's run-time reads /proc/self/maps for the bounds of the stacks: without /proc it
// reports faults that are none.
constexpr bool sanitizer_needs_proc = true;
#else
constexpr bool sanitizer_needs_proc = false;
#endif

TEST(StartDirectory, WithoutProcTheChildStillStartsInTheCurrentDirectory) {
    TemporaryDirectory drive;
    drive.write_file("sub/inside.txt", "");
    if (sanitizer_needs_proc) {
        GTEST_SKIP() << "the sanitizer's run-time needs /proc";
    }
    if (run_program({.program = "unshare", .arguments = {"-m", "true"}}).status != 0) {
        GTEST_SKIP() << "a mount namespace needs root (CAP_SYS_ADMIN)";
    }
    const std::string transcript =
        run_headless(drive, "cd sub\nrun sh -c \"pwd; ls /proc | wc -l\"\n", {},
                     {"unshare", "-m", "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\""});
    EXPECT_NE(transcript.find("\n" + (drive.path() / "sub").string() + "\n0\n"), std::string::npos)
        << transcript;
}

}  // namespace
}  // namespace ondrel::testing
