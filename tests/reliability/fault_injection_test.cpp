// Real faults under the whole shell, no mocks: a full disk (a small tmpfs), the process's limit
// of open files, read-only files as root, a directory removed under the shell's feet, a file
// that shrinks between two reads, and printers that refuse what they are sent. In each case
// the run ends with the report the run-time layer gives for it, the data written before the
// fault is in the file, and every host file the run opened is closed at its end.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "reliability/fault_support.hpp"
#include "runtime/channels.hpp"
#include "support/channel_machine.hpp"
#include "support/shell_harness.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;

// Lines "line 00001 ...", each ended by CR LF, as a copy writes them.
std::string numbered_lines(int count, std::size_t width) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        std::string line = "line " + std::to_string(100000 + i).substr(1) + " ";
        line.resize(width, static_cast<char>('a' + i % 26));
        text += line + "\r\n";
    }
    return text;
}

struct ShellRun {
    std::vector<std::string> rows;  // down to the last one that is not empty
    std::string report;             // the last row
    bool shows(const std::string& row) const {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    }
};

ShellRun run_with(ShellHarness& shell, HookedKeyboard& keys) {
    shell.machine.keyboard = &keys;
    EXPECT_EQ(shell.run(), 0);
    std::vector<std::string> rows = shell.rows();
    while (!rows.empty() && rows.back().empty()) {
        rows.pop_back();
    }
    return {rows, last_row(rows)};
}

TEST(FaultInjection, DiskFullKeepsEveryLineWrittenBeforeIt) {
    ShellHarness shell;
    SmallTmpfs small(shell.drive.path() / "SMALL", "64k");
    if (!small.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
    }
    const std::string source = numbered_lines(4000, 38);  // 160,000 bytes, far beyond 64 KiB
    shell.drive.write_file("BIG.TXT", source);
    const int descriptors = open_descriptor_count();

    HookedKeyboard keys;
    keys.line("copy big.txt small\\out.txt").line("display not reached");
    const ShellRun run = run_with(shell, keys);

    EXPECT_EQ(report_number(run.report), 61) << run.report;
    EXPECT_TRUE(run.shows("Copying..."));
    EXPECT_FALSE(run.shows("Done."));
    const std::string written = shell.drive.read_file("SMALL/out.txt");
    // Every byte written is in the file, in order, and the disk was really filled.
    EXPECT_EQ(written, source.substr(0, written.size()));
    EXPECT_GT(written.size(), 48U * 1024U);
    EXPECT_LT(written.size(), source.size());
    EXPECT_EQ(open_descriptor_count(), descriptors);
}

// The limit of open files is the process's own (ulimit -n); restored when the test ends.
class FileLimit {
  public:
    explicit FileLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;

  private:
    rlimit saved_{};
};

TEST(FaultInjection, TooManyOpenFilesEndsWith67AndClosesEverything) {
    ShellHarness shell;
    shell.drive.write_file("X.TXT", "data\r\n");
    std::string script;
    for (int i = 0; i < 64; ++i) {
        script += "fopen,r x.txt\r\n";
    }
    script += "display not reached\r\n";
    shell.drive.write_file("S.TXT", script);

    const int descriptors = open_descriptor_count();
    ShellRun run;
    {
        // Room for the script's channel and a dozen more; the script asks for 64.
        FileLimit limit(static_cast<rlim_t>(descriptors + 12));
        HookedKeyboard keys;
        keys.line("fopen,r x.txt").line("do s.txt").line("display not reached");
        run = run_with(shell, keys);
    }
    EXPECT_EQ(report_number(run.report), 67) << run.report;
    EXPECT_EQ(open_descriptor_count(), descriptors);
    for (const std::string& row : run.rows) {
        EXPECT_EQ(row.find("not reached"), std::string::npos);
    }
}

TEST(FaultInjection, ReadOnlyFilesStayWholeEvenForRoot) {
    struct Case {
        const char* name;
        std::string line;
        std::string file;  // the read-only file, whose bytes must not change
    };
    const Case cases[] = {
        {.name = "delete", .line = "del ro.txt", .file = "RO.TXT"},
        {.name = "delete by pattern", .line = "erase r*.*", .file = "RO.TXT"},
        {.name = "copy onto it", .line = "copy a.txt ro.txt", .file = "RO.TXT"},
        {.name = "duplicate onto it", .line = "duplicate a.txt ro.txt", .file = "RO.TXT"},
        {.name = "move onto it", .line = "move a.txt sub", .file = "SUB/A.TXT"},
        {.name = "print onto it", .line = "print a.txt", .file = "LPTR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness shell;
        shell.drive.write_file("A.TXT", "new\r\n");
        shell.drive.write_file(c.file, "keep me\r\n");
        fs::permissions(shell.drive.path() / c.file, fs::perms::owner_read | fs::perms::group_read);
        HookedKeyboard keys;
        keys.line(c.line);
        const ShellRun run = run_with(shell, keys);
        EXPECT_EQ(report_number(run.report), 75) << run.report;
        EXPECT_EQ(shell.drive.read_file(c.file), "keep me\r\n");
        fs::permissions(shell.drive.path() / c.file, fs::perms::owner_all);
    }
}

TEST(FaultInjection, DirectoryRemovedUnderTheShellsFeet) {
    struct Case {
        const char* name;
        std::string line;  // typed after the current directory is gone
        int error;         // 0: the line works
        std::string shown = {};
    };
    const Case cases[] = {
        {.name = "listing", .line = "files", .error = 76},
        {.name = "reading a file in it", .line = "list a.txt", .error = 76},
        {.name = "writing a file in it", .line = "copy c:\\top.txt b.txt", .error = 76},
        {.name = "deleting in it", .line = "del *.*", .error = 76},
        {.name = "attribute query in it", .line = "properties a.txt", .error = 76},
        {.name = "its name is still the current directory",
         .line = "curdir",
         .error = 0,
         .shown = "Currend directory is C:\\SUB."},
        {.name = "the root is still there", .line = "cd \\", .error = 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness shell;
        shell.drive.write_file("TOP.TXT", "top\r\n");
        shell.drive.write_file("SUB/A.TXT", "a\r\n");
        HookedKeyboard keys;
        keys.line("cd sub")
            .line("list a.txt")
            .then([&] { fs::remove_all(shell.drive.path() / "SUB"); })
            .line(c.line)
            .line("display still here");
        const ShellRun run = run_with(shell, keys);
        if (c.error != 0) {
            EXPECT_EQ(report_number(run.report), c.error) << run.report;
        } else {
            EXPECT_TRUE(run.shows("still here"));
            if (!c.shown.empty()) {
                EXPECT_TRUE(run.shows(c.shown));
            }
        }
        EXPECT_FALSE(shell.drive.exists("SUB"));
    }
}

TEST(FaultInjection, FileShrinkingBetweenReadsEndsAtItsNewEnd) {
    // The first 128 bytes are in the channel's buffer when the file is cut to 10 bytes: those
    // are still read, then the data ends where the file now ends.
    ChannelMachine m;
    const std::string bytes = numbered_lines(20, 30);  // lines of 32 bytes
    m.drive.write_file("SHRINK.TXT", bytes);
    runtime::Channels& channels = m.channels();
    runtime::open_channel(channels, "shrink.txt", 1, runtime::ChannelMode::Read);
    EXPECT_EQ(runtime::read_line(channels, 1), bytes.substr(0, 30));
    fs::resize_file(m.drive.path() / "SHRINK.TXT", 10);

    std::vector<std::string> rest;
    while (runtime::channel_at_end(channels, 1) == 0) {
        rest.push_back(runtime::read_line(channels, 1));
    }
    const std::vector<std::string> buffered = {bytes.substr(32, 30), bytes.substr(64, 30),
                                               bytes.substr(96, 30)};
    EXPECT_EQ(rest, buffered);
    EXPECT_EQ(error_number([&] { runtime::read_line(channels, 1); }), 62);
    EXPECT_EQ(runtime::channel_length(channels, 1), 10);
    runtime::close_channel(channels, 1);
}

TEST(FaultInjection, FileShrinkingDuringACopyCopiesWhatWasThere) {
    ShellHarness shell;
    const std::string bytes = numbered_lines(200, 30);
    shell.drive.write_file("SRC.TXT", bytes);
    HookedKeyboard keys;
    keys.line("fopen,r src.txt")
        .then([&] { fs::resize_file(shell.drive.path() / "SRC.TXT", 100); })
        .line("copy src.txt dst.txt")
        .line("display after");
    const ShellRun run = run_with(shell, keys);
    EXPECT_TRUE(run.shows("after"));
    // The cut left three whole lines and four bytes of the fourth.
    EXPECT_EQ(shell.drive.read_file("dst.txt"), bytes.substr(0, 100) + "\r\n");
}

TEST(FaultInjection, PrinterThatRefusesWrites) {
    // The binding: a command ("|..."), a path below the test's own folder ("@name"), or a
    // host path as it stands.
    struct Case {
        const char* name;
        std::string binding;
        int error;
        std::size_t lines = 4;
        bool fifo = false;  // the path is made a FIFO that nobody reads
    };
    const std::string gone = "|head -c 100 >@taken";
    const Case cases[] = {
        {.name = "device full", .binding = "/dev/full", .error = 27},
        {.name = "unbound port", .binding = "", .error = 24},
        {.name = "destination directory missing", .binding = "@missing/printer.out", .error = 57},
        // The reader takes 100 bytes and goes; a pipe holds far less than the file.
        {.name = "reader gone", .binding = gone, .error = 57, .lines = 6000},
        // A reader that stops reading, and a FIFO without one, would hold the shell for ever.
        {.name = "reader stops reading", .binding = "|sleep 3", .error = 24, .lines = 6000},
        {.name = "FIFO nobody reads", .binding = "@fifo", .error = 24, .fifo = true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory place;
        std::string binding = c.binding;
        if (std::size_t at = binding.find('@'); at != std::string::npos) {
            binding = binding.substr(0, at) + (place.path() / binding.substr(at + 1)).string();
        }
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(binding.c_str(), 0600), 0);
        }
        platform::PortBindings bindings;
        bindings.printers[0] = binding;
        bindings.printer_timeout_ms = 300;
        ShellHarness shell(bindings);
        const std::string source = numbered_lines(static_cast<int>(c.lines), 30);
        shell.drive.write_file("A.TXT", source);
        HookedKeyboard keys;
        keys.line("copy a.txt lpt1:").line("display not reached");
        const ShellRun run = run_with(shell, keys);
        EXPECT_EQ(report_number(run.report), c.error) << run.report;
        if (c.binding == gone) {
            EXPECT_EQ(place.read_file("taken"), source.substr(0, 100));
        }
    }
}

}  // namespace
}  // namespace ondrel::testing
