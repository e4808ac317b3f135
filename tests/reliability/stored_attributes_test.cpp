// Stored attributes as real neighbours leave them, under the whole shell: a sandbox whose
// system-call filter refuses getxattrat (or every attribute read), Samba's binary form and the
// text form holding read-only on a file whose mode is writable, and the stored form after the
// shell has written a file. The filters are real seccomp filters, installed in a child
// process that runs the shell; the parent looks at the files afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/files/dos_attributes.hpp"
#include "reliability/fault_support.hpp"
#include "support/shell_harness.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A system call refused with an errno, as a container's profile refuses calls it does not know.
struct Refusal {
    // Compared as 32 bits with the number of the call being made, so it must be a real call
    // number; the tests check getxattrat for a negative value before putting it here.
    long call;
    // Travels in the low 16 bits of the filter's verdict, the part SECCOMP_RET_DATA masks.
    int error_number;
};

// What a child run under a filter answered: filtered is false when the filter could not be
// installed (no seccomp here).
struct FilteredRun {
    // Set from the "+" that leads the child's answer. It also stays false when there is no pipe or
    // the child sent nothing, and callers then skip.
    bool filtered = false;
    // What body returned, without the leading mark; empty when filtered is false.
    std::string answer;
};

// Installs a filter on the calling thread (and the threads it starts later) that fails the
// given calls with their errno and lets every other call through.
bool install_filter(const std::vector<Refusal>& refusals) {
    // One load, a compare and a return for each refusal, then the final allow: two refusals make 2
    // * 2 + 2 = 6 instructions.
    std::vector<sock_filter> program;
    // The call number stays in the accumulator for the compares below, as neither jumps nor
    // returns change it.
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (const Refusal& refusal : refusals) {
        // The last two numbers count instructions to skip: 0 on a match falls into the return that
        // follows, 1 on a mismatch steps over it to the next pair or to the final allow.
        program.push_back(
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(refusal.call), 0, 1));
        // The kernel does not run the call; the caller sees -1 with this errno.
        program.push_back(BPF_STMT(BPF_RET | BPF_K,
                                   SECCOMP_RET_ERRNO | (refusal.error_number & SECCOMP_RET_DATA)));
    }
    // Must stay last: it is reached when no compare matched, and the kernel accepts no program
    // that can run past its end.
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    // Points into program's storage, which needs to live just until prctl has copied it into the
    // kernel.
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // The order matters: without no_new_privs the kernel refuses a filter from a process that
    // lacks CAP_SYS_ADMIN. Neither setting can be undone afterwards, which is why this runs in a
    // child and not in the test process.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Runs body in a child process under the filter; its answer comes back through a pipe. The
// child leaves without running any destructor, so the parent's objects stay its own.
FilteredRun run_filtered(const std::vector<Refusal>& refusals,
                         const std::function<std::string()>& body) {
    // Index 0 is the end to read from, index 1 the end to write to.
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        // ADD_FAILURE records the failure but does not leave the function, so the empty result is
        // returned by hand.
        ADD_FAILURE() << "no pipe";
        return {};
    }
    // The child works on a copy of the memory: what body does to a captured shell is lost with it,
    // and just the pipe and the files on disk reach the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        // The filter goes in before body runs, so body's calls are under it. The mark keeps an
        // empty answer ("+") apart from a filter that was refused ("-").
        const std::string answer = install_filter(refusals) ? "+" + body() : "-";
        ssize_t ignored = ::write(pipe_ends[1], answer.data(), answer.size());
        static_cast<void>(ignored);
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string answer;
    char buffer[512];
    // A count of 0 is the end of the pipe, which comes when its last write end is closed. The
    // parent closed its own copy above; with that still open, this loop would wait forever after
    // the child had gone.
    for (ssize_t count = 0; (count = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
        if (count < 0 && errno != EINTR) {
            break;
        }
        // An interrupted read arrives here with a count of -1 and must append nothing before the
        // loop tries again.
        answer.append(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
    }
    ::close(pipe_ends[0]);
    // The child is waited for after the pipe is drained; the other way round, an answer too long
    // for the pipe would leave both processes waiting for each other.
    int status = 0;
    ::waitpid(child, &status, 0);
    // A crash inside the shell shows up here as a failure, before the missing answer makes the
    // caller skip.
    EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    if (answer.empty() || answer[0] != '+') {
        return {};
    }
    // Drops the mark: "+34 old call" becomes "34 old call".
    return {true, answer.substr(1)};
}

// The shell's last row after the lines, run in the child.
std::function<std::string()> shell_lines(ShellHarness& shell, std::vector<std::string> lines) {
    // The lines move into the returned function, but the shell is held by reference and must
    // outlive it. The rows are read inside the function because the parent's copy of the shell
    // never sees them.
    return [&shell, lines = std::move(lines)] {
        shell.type_lines(lines);
        shell.run();
        return last_row(shell.rows());
    };
}

// Flags of 0 create the attribute or replace it. The size is passed on its own, so NULs inside or
// at the end are stored too. False also tells that the file system keeps no user attributes.
bool set_value(const fs::path& path, const std::string& value) {
    return ::setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
}

// Gives nullopt on failure, a missing attribute included, which lets a test expect "no value" by
// comparing with nullopt. A value longer than the buffer is such a failure as well; the ones used
// here are far shorter.
std::optional<std::string> value_of(const fs::path& path) {
    char value[256];
    ssize_t length = ::getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    if (length < 0) {
        return std::nullopt;
    }
    return std::string(value, static_cast<std::size_t>(length));
}

// Samba's level 5 blob: empty hex text, version 5, level 5, valid flags, mask, create time.
std::string level5(std::uint32_t mask) {
    // The s suffix gives the literal its full 12 bytes; as a plain C string it would end at its
    // first NUL.
    std::string blob = "\0\0\5\0\5\0\0\0\x11\0\0\0"s;
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first: 0x2022 is stored as 22 20 00 00.
        blob.push_back(static_cast<char>((mask >> (8 * i)) & 0xFF));
    }
    // The create time is eight fixed bytes, 24 in all with the rest. Tests that compare a whole
    // blob after a write thereby also check that the time came through unchanged.
    return blob + "\x10\x32\x54\x76\x98\xBA\xDC\x0E"s;
}

// Tries a real attribute on the shell's own drive, as support depends on the file system below it.
// The probe is removed again so that wildcard lines and file checks do not meet it.
bool drive_keeps_values(const ShellHarness& shell) {
    const fs::path probe = shell.drive.path() / "probe";
    shell.drive.write_file("probe", "");
    const bool kept = set_value(probe, "0x20");
    fs::remove(probe);
    return kept;
}

// Puts a hidden and a system file among plain ones, deletes by wildcard while the call is refused,
// and expects just the plain ones to go. Were a refused read taken for "no attributes", the two
// marked files would be deleted with the others.
TEST(StoredAttributesInASandbox, HiddenAndSystemFilesOutliveADeleteWhenGetxattratIsRefused) {
    const long getxattrat = platform::getxattrat_system_call();
    if (getxattrat < 0) {
        GTEST_SKIP() << "this layer reads entries by path here: there is no getxattrat to refuse";
    }
    struct Case {
        int error_number;
        std::size_t plain_files;  // a directory of hundreds has its values read on threads
        const char* line;
    };
    // Small and large directories take different ways to the values. The filter reaches the
    // reading threads as well, since they start after it is installed and inherit it.
    const Case cases[] = {
        {EPERM, 2, "del *.txt"},      {ENOSYS, 2, "del *.txt"}, {EINVAL, 2, "del *.txt"},
        {EOPNOTSUPP, 2, "del *.txt"}, {EPERM, 700, "del *.*"},  {ENOSYS, 700, "del *.*"},
        {EOPNOTSUPP, 700, "del *.*"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.line) + ", errno " + std::to_string(test.error_number) +
                     ", " + std::to_string(test.plain_files) + " plain files");
        ShellHarness shell;
        if (!drive_keeps_values(shell)) {
            // A skip returns from the whole test, so the remaining cases are not tried either.
            GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
        }
        // P0.TXT and P1.TXT exist for both sizes, which is why the checks at the end look at those
        // two.
        for (std::size_t i = 0; i < test.plain_files; ++i) {
            shell.drive.write_file("P" + std::to_string(i) + ".TXT", "plain\r\n");
        }
        shell.drive.write_file("HIDDEN.TXT", "h\r\n");
        shell.drive.write_file("SYSTEM.TXT", "s\r\n");
        // 0x22 is archive (0x20) plus hidden (0x02), here as text; 0x24 below is archive plus
        // system (0x04) in Samba's binary form, so both forms are read in one directory.
        ASSERT_TRUE(set_value(shell.drive.path() / "HIDDEN.TXT", "0x22"));
        ASSERT_TRUE(set_value(shell.drive.path() / "SYSTEM.TXT", level5(0x24)));
        const FilteredRun run = run_filtered({{getxattrat, test.error_number}}, [&] {
            // The filter is in force: the call itself is refused.
            struct {
                // A null buffer of size 0 would merely ask for the value's length; under the
                // filter the call fails before the kernel looks at this.
                std::uint64_t value = 0;
                std::uint32_t size = 0;
                std::uint32_t flags = 0;
            } arguments;
            // Both halves are needed: a result of 0 or more means the call ran, and another errno
            // means it failed for a reason other than the filter. The text returned then fails the
            // comparison with the prompt below.
            if (::syscall(getxattrat, AT_FDCWD, ".", 0, "user.DOSATTRIB", &arguments,
                          sizeof arguments) >= 0 ||
                errno != test.error_number) {
                return "getxattrat was let through"s;
            }
            // shell_lines only builds the function; the last pair of parentheses runs it, still in
            // the child.
            return shell_lines(shell, {test.line})();
        });
        if (!run.filtered) {
            GTEST_SKIP() << "no seccomp filter can be installed here";
        }
        // A bare prompt as the last row means the delete ended without an error report.
        EXPECT_EQ(run.answer, "07:05:09 03-09-2003>");
        EXPECT_TRUE(fs::exists(shell.drive.path() / "HIDDEN.TXT"));
        EXPECT_TRUE(fs::exists(shell.drive.path() / "SYSTEM.TXT"));
        EXPECT_FALSE(fs::exists(shell.drive.path() / "P0.TXT"));
        EXPECT_FALSE(fs::exists(shell.drive.path() / "P1.TXT"));
    }
}

// One read per case shows when the reader gives up getxattrat: when the older call succeeds where
// the new one was refused. It keeps getxattrat when both are refused alike. For EIO the older call
// is not filtered and could read the value, yet the error is reported as it is.
TEST(StoredAttributesInASandbox, TheOldCallIsRememberedOnlyWhenItAnswersOtherwise) {
    const long getxattrat = platform::getxattrat_system_call();
    if (getxattrat < 0) {
        GTEST_SKIP() << "there is no getxattrat to refuse here";
    }
    TemporaryDirectory directory;
    directory.write_file("H.TXT", "");
    if (!set_value(directory.path() / "H.TXT", "0x22")) {
        GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
    }
    const struct {
        const char* label;
        std::vector<Refusal> refusals;
        // 34 is the stored 0x22 in decimal; 1 and 5 are EPERM and EIO.
        std::string answer;  // the value read, then whether getxattrat is still used
    } cases[] = {
        {"refused by the sandbox", {{getxattrat, EPERM}}, "34 old call"},
        {"not in the kernel", {{getxattrat, ENOSYS}}, "34 old call"},
        {"refused alike by both calls",
         {{getxattrat, EPERM}, {SYS_lgetxattr, EPERM}},
         "failed 1 getxattrat"},
        {"a failure of the file, not of the call", {{getxattrat, EIO}}, "failed 5 getxattrat"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        const FilteredRun run = run_filtered(test.refusals, [&] {
            // Made anew in each child, so what one case remembers about the calls cannot reach the
            // next.
            platform::StoredAttributeReader reader;
            const int fd = ::open(directory.path().c_str(), O_RDONLY | O_DIRECTORY);
            const platform::StoredRead read = reader.read_at(fd, directory.path(), "H.TXT");
            std::string answer = read.outcome == platform::StoredAttribute::present
                                     ? std::to_string(read.mask)
                                     : "failed " + std::to_string(read.error_number);
            return answer + (reader.uses_getxattrat() ? " getxattrat" : " old call");
        });
        if (!run.filtered) {
            GTEST_SKIP() << "no seccomp filter can be installed here";
        }
        EXPECT_EQ(run.answer, test.answer);
    }
}

// Here the value cannot be learnt by any of the calls, so the shell has to treat the file as
// protected. No attribute is stored and no probe is needed, because the refusal comes from the
// filter alone.
TEST(StoredAttributesInASandbox, AnAttributeThatCannotBeReadRefusesEveryChange) {
    const long getxattrat = platform::getxattrat_system_call();
    struct Case {
        const char* line;
        int error;
    };
    const Case cases[] = {
        {"del plain.txt", 75},           {"del *.txt", 75},
        {"copy a.txt plain.txt", 75},    {"duplicate a.txt plain.txt", 75},
        {"rndir plain.txt new.txt", 58},  // a rename refused for access is 58
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.line);
        ShellHarness shell;
        shell.drive.write_file("A.TXT", "a\r\n");
        shell.drive.write_file("PLAIN.TXT", "keep\r\n");
        // The older call in its three forms, by path, by link and by descriptor; with getxattrat
        // added below where it exists, falling back from one to another does not help.
        std::vector<Refusal> refusals = {
            {SYS_getxattr, EACCES}, {SYS_lgetxattr, EACCES}, {SYS_fgetxattr, EACCES}};
        if (getxattrat >= 0) {
            refusals.push_back({getxattrat, EACCES});
        }
        const FilteredRun run = run_filtered(refusals, shell_lines(shell, {test.line}));
        if (!run.filtered) {
            GTEST_SKIP() << "no seccomp filter can be installed here";
        }
        EXPECT_EQ(report_number(run.answer), test.error) << run.answer;
        // Comparing contents, not mere existence, catches a copy that emptied its target before it
        // was refused.
        EXPECT_EQ(shell.drive.read_file("PLAIN.TXT"), "keep\r\n");
        EXPECT_EQ(shell.drive.read_file("A.TXT"), "a\r\n");
        EXPECT_FALSE(fs::exists(shell.drive.path() / "NEW.TXT"));
    }
}

// Mode 0644 lets the owner write, so the refusal has to come from the stored value. Each form
// meets each command on a fresh drive, 4 * 6 = 24 runs.
TEST(StoredReadOnly, SambaAndTextFormsOnAWritableFileRefuseEveryChange) {
    const struct {
        const char* label;
        std::string value;
    } forms[] = {
        {"text", "0x21"},
        {"text with its NUL", "0x1\0"s},
        {"Samba level 5", level5(0x01)},
        {"Samba level 5 with archive", level5(0x21)},
    };
    // "move a.txt sub" runs into SUB/A.TXT and the other lines into X.TXT, so both files carry the
    // value below.
    const struct {
        const char* line;
        int error;
    } lines[] = {
        {"del x.txt", 75},        {"erase *.txt", 75},           {"rndir x.txt y.txt", 75},
        {"copy a.txt x.txt", 75}, {"duplicate a.txt x.txt", 75}, {"move a.txt sub", 75},
    };
    for (const auto& form : forms) {
        for (const auto& line : lines) {
            SCOPED_TRACE(std::string(form.label) + ": " + line.line);
            ShellHarness shell;
            if (!drive_keeps_values(shell)) {
                GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
            }
            shell.drive.write_file("A.TXT", "new\r\n");
            shell.drive.write_file("X.TXT", "keep\r\n");
            shell.drive.write_file("SUB/A.TXT", "keep\r\n");
            for (const char* name : {"X.TXT", "SUB/A.TXT"}) {
                fs::permissions(shell.drive.path() / name, fs::perms(0644));
                ASSERT_TRUE(set_value(shell.drive.path() / name, form.value));
            }
            // The second line shows whether the shell went on after the error: its output would
            // then follow the report, and the last row would no longer be the report.
            shell.type_lines({line.line, "display not reached"});
            shell.run();
            EXPECT_EQ(report_number(last_row(shell.rows())), line.error) << shell.screen();
            for (const char* name : {"X.TXT", "SUB/A.TXT"}) {
                EXPECT_EQ(shell.drive.read_file(name), "keep\r\n") << name;
                // A refused command must leave the stored bytes as they were, not rewrite them in
                // another form.
                EXPECT_EQ(value_of(shell.drive.path() / name), form.value) << name;
            }
            EXPECT_FALSE(fs::exists(shell.drive.path() / "Y.TXT"));
        }
    }
}

// The report has a line for read-only alone (0x01) but none for read-only with archive (0x21),
// while the attribute byte must be right in both cases.
TEST(StoredReadOnly, TheAttributeReportShowsIt) {
    const struct {
        std::string value;
        std::string line;  // the report's attribute line, or "" for a value it has no text for
        std::uint8_t attribute;
    } cases[] = {
        {level5(0x01), "x.txt is read only.", 0x01},
        {"0x1", "x.txt is read only.", 0x01},
        {level5(0x21), "", 0x21},
        {"0x21\0"s, "", 0x21},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.value));
        ShellHarness shell;
        if (!drive_keeps_values(shell)) {
            GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
        }
        shell.drive.write_file("X.TXT", "12345");
        ASSERT_TRUE(set_value(shell.drive.path() / "X.TXT", test.value));
        shell.type_lines({"properties x.txt"});
        shell.run();
        const std::vector<std::string> rows = shell.rows();
        auto size_line = std::find(rows.begin(), rows.end(), "File size: 5");
        ASSERT_NE(size_line, rows.end()) << shell.screen();
        // With no attribute line the prompt follows the size directly. The end check comes first
        // because the size could be the last row.
        EXPECT_EQ(size_line + 1 == rows.end() ? "" : *(size_line + 1),
                  test.line.empty() ? "07:05:09 03-09-2003>" : test.line)
            << shell.screen();
        EXPECT_EQ(shell.dos.get_attribute("X.TXT")->raw(), test.attribute);
        EXPECT_EQ(shell.drive.read_file("X.TXT"), "12345");  // opened, never written
        EXPECT_EQ(value_of(shell.drive.path() / "X.TXT"), test.value);
    }
}

TEST(StoredArchive, AWriteGivesArchiveInTheFormTheFileHad) {
    // Distinct bytes after the mask, so that one lost or moved would show.
    const std::string level3_rest = "\x11\x22\x33\x44\x55\x66\x77\x88"s;
    // Writing adds 0x20: 0x2 becomes 0x22, NORMAL (0x80) gives way to 0x20, and 0x2022 already has
    // the bit and stays. In the level 3 case the text grows from "0x0" to "0x20", five bytes with
    // its NUL. One more NUL puts the version at offset 6 and two after the level put the flags at
    // 12, so the fields stay aligned and the blob grows by four bytes.
    const struct {
        const char* label;
        std::optional<std::string> before;
        std::optional<std::string> after;
    } cases[] = {
        {"none stays none", std::nullopt, std::nullopt},
        {"text", "0x0", "0x20"},
        {"text of a hidden file, with its NUL", "0x2\0"s, "0x22\0"s},
        {"Samba level 5", level5(0x00), level5(0x20)},
        {"Samba level 5, NORMAL", level5(0x80), level5(0x20)},
        {"Samba level 5 with archive already", level5(0x2022), level5(0x2022)},
        {"Samba level 3 after its text", "0x0\0\3\0\3\0\1\0\0\0\0\0\0\0"s + level3_rest,
         "0x20\0\0\3\0\3\0\0\0\1\0\0\0\x20\0\0\0"s + level3_rest},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        ShellHarness shell;
        if (!drive_keeps_values(shell)) {
            GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
        }
        shell.drive.write_file("A.TXT", "new\r\n");
        shell.drive.write_file("X.TXT", "old\r\n");
        if (test.before) {
            ASSERT_TRUE(set_value(shell.drive.path() / "X.TXT", *test.before));
        }
        // The first copy writes over a file that may have a value, the second makes a new file.
        shell.type_lines({"copy a.txt x.txt", "copy a.txt made.txt"});
        shell.run();
        EXPECT_EQ(last_row(shell.rows()), "07:05:09 03-09-2003>") << shell.screen();
        EXPECT_EQ(shell.drive.read_file("X.TXT"), "new\r\n");
        // Compares the exact bytes, or the absence of a value when after is nullopt.
        EXPECT_EQ(value_of(shell.drive.path() / "X.TXT"), test.after);
        // A file the shell makes needs no value: it reads as archive.
        EXPECT_EQ(value_of(shell.drive.path() / "MADE.TXT"), std::nullopt);
        EXPECT_EQ(shell.dos.get_attribute("MADE.TXT")->raw(), platform::DosAttribute::archive);
    }
}

}  // namespace
}  // namespace ondrel::testing
