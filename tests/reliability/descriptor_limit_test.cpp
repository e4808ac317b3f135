// Out of descriptors is "too many open files" (67) in every service, never "not found": with a
// channel open and the process's descriptor limit reached, listing, deleting, renaming,
// changing directory, reading, copying and starting a program all stop with 67 and leave the
// files as they were.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/host/files/dos_syscall_filter.hpp"
#include "reliability/fault_support.hpp"
#include "support/shell_harness.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;

// Every descriptor the limit leaves is taken until released; the limit is lowered first so
// that there are few, and restored with them.
class DescriptorsTaken {
  public:
    DescriptorsTaken() { ::getrlimit(RLIMIT_NOFILE, &saved_); }
    ~DescriptorsTaken() { release(); }
    DescriptorsTaken(const DescriptorsTaken&) = delete;
    DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

    void take_all() {
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(open_descriptor_count()) + 16;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) {
            taken_.push_back(fd);
        }
    }
    void release() {
        for (int fd : taken_) {
            ::close(fd);
        }
        taken_.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }

  private:
    rlimit saved_{};
    std::vector<int> taken_;
};

TEST(DescriptorLimit, EveryServiceReportsTooManyOpenFiles) {
    const char* const lines[] = {
        "files",      "del x.txt",         "del *.*",        "del sub\\",
        "del sub/",   "rndir x.txt y.txt", "cd sub",         "cd ld",
        "list x.txt", "copy x.txt z.txt",  "list ld\\s.txt", "run true",
    };
    for (const int answer : openat2_answers) {
        SCOPED_TRACE(answer);
        EXPECT_TRUE(run_with_openat2_answer(answer, [&] {
            for (const char* line : lines) {
                SCOPED_TRACE(line);
                ShellHarness shell;
                shell.test.environment =
                    platform::Environment({"COMSPEC=/bin/sh", "PATH=/usr/local/bin:/usr/bin:/bin"});
                shell.drive.write_file("X.TXT", "x\r\n");
                shell.drive.write_file("SUB/S.TXT", "s\r\n");
                fs::create_directory_symlink("SUB", shell.drive.path() / "LD");
                DescriptorsTaken descriptors;
                HookedKeyboard keys;
                keys.line("fopen,r x.txt")
                    .line("files")
                    .then([&] { descriptors.take_all(); })
                    .line(line)
                    .line("display not reached");
                shell.machine.keyboard = &keys;
                // The undefined-behaviour sanitizer checks a part's type at its first call by
                // probing memory through a pipe, which fails without descriptors: the ports,
                // first called at the end of the run, are called once before.
                static_cast<platform::Ports&>(shell.ports).printer_status(1);
                ASSERT_EQ(shell.run(), 0);
                descriptors.release();
                EXPECT_EQ(report_number(last_row(shell.rows())), 67) << shell.screen();
                EXPECT_TRUE(fs::exists(shell.drive.path() / "X.TXT"));
                EXPECT_TRUE(fs::exists(shell.drive.path() / "SUB" / "S.TXT"));
                EXPECT_FALSE(fs::exists(shell.drive.path() / "Y.TXT"));
            }
        })) << "no system-call filter could be installed";
    }
}

}  // namespace
}  // namespace ondrel::testing
