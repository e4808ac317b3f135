// Directories the user may not read (nor: search only) or search (nox: read only), as an
// ordinary user meets them: the shell runs on a thread whose own credentials are another
// user's (a raw setresuid changes only the calling thread), so that root's override of the
// permissions is not in play. Every command that reaches into them answers 75, and nothing in
// them is touched.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "support/shell_harness.hpp"

namespace {

using ondrel::testing::ShellHarness;

constexpr uid_t other_user = 65534;  // nobody

// Runs body on a thread of its own with other_user's credentials and no capabilities; false
// when this process cannot change them (it does not run as root).
bool run_as_other_user(const std::function<void()>& body) {
    if (::geteuid() != 0) {
        return false;
    }
    bool changed = false;
    std::thread thread([&] {
        changed = ::syscall(SYS_setresgid, other_user, other_user, other_user) == 0 &&
                  ::syscall(SYS_setresuid, other_user, other_user, other_user) == 0;
        if (changed) {
            body();
        }
    });
    thread.join();
    return changed;
}

TEST(UnreadableDirectory, EveryCommandThatReachesInAnswers75) {
    const char* lines[] = {
        "del nor\\f.txt", "del nor\\*.*", "del nox\\*.*", "del nox\\g.txt",
        "list nor\\f.txt", "list nox\\g.txt", "properties nox\\g.txt",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        namespace fs = std::filesystem;
        ShellHarness harness;
        harness.drive.write_file("nor/f.txt", "f\r\n");
        harness.drive.write_file("nox/g.txt", "g\r\n");
        fs::permissions(harness.drive.path(), fs::perms::all);
        fs::permissions(harness.drive.path() / "nor",
                        fs::perms::owner_write | fs::perms::owner_exec | fs::perms::others_write |
                            fs::perms::others_exec);
        fs::permissions(harness.drive.path() / "nox",
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                            fs::perms::others_write);
        std::string screen;
        const bool ran = run_as_other_user([&] {
            harness.type_lines({line, "display not reached"});
            harness.run();
            screen = harness.screen();
        });
        if (!ran) {
            GTEST_SKIP() << "changing to another user needs root";
        }
        const std::string report = "\nError 75 at pgm-ctr: ";
        const std::size_t at = screen.rfind(report);
        ASSERT_NE(at, std::string::npos) << screen;
        EXPECT_EQ(screen.find('\n', at + 1), std::string::npos) << screen;
        EXPECT_EQ(harness.drive.read_file("nor/f.txt"), "f\r\n");
        EXPECT_EQ(harness.drive.read_file("nox/g.txt"), "g\r\n");
    }
}

}  // namespace
