// Opening beneath a drive's root, by the kernel and by the walk: links inside the drive are
// followed (relative, absolute, chained, through linked directories), while a link that leads
// outside, dangles or loops, and ".." above the root, are not there (ENOENT); nothing is made
// through a link.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/host/files/dos_syscall_filter.hpp"
#include "platform/host/files/drive_root.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using platform::DriveRoot;
using platform::HostOpen;

// Reads from the descriptor's current position in pieces of up to 256 bytes until read returns 0.
// A read error ends the loop in the same way, so it shows up as a text that is too short. The
// descriptor is left open.
std::string read_all(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t count = 0; (count = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

// outer/ holds the drive and, beside it, what no path of the drive may reach.
struct LinkTree {
    // Declared before drive, because members are initialised in this order and drive takes its
    // path from outer.
    TemporaryDirectory outer;
    fs::path drive = outer.path() / "drive";

    // The files come first and the links last: a link can only be made in a directory that exists,
    // so a, a/b and sub must be there before the loop over links runs.
    LinkTree() {
        outer.write_file("secret.txt", "secret");
        outer.write_file("d/inner.txt", "inner");
        outer.write_file("drive/p.txt", "p");
        outer.write_file("drive/sub/q.txt", "q");
        fs::create_directories(drive / "a" / "b");
        // A relative target counts from the directory that holds the link. From drive/a/b,
        // "../../p.txt" climbs to drive and finds p.txt, while "../../../secret.txt" climbs one
        // step more and reaches the secret beside the drive.
        const std::pair<const char*, fs::path> links[] = {
            {"a/b/lnk.txt", "../../p.txt"},
            {"a/b/out.txt", "../../../secret.txt"},
            {"abs_in.txt", drive / "p.txt"},
            {"abs_out.txt", outer.path() / "secret.txt"},
            {"ld", "sub"},
            {"lout", "../d"},
            {"up", ".."},
            {"self", "."},
            {"loop1", "loop2"},
            {"loop2", "loop1"},
            {"dangling", "nowhere"},
            {"out_new", "../made.txt"},
            {"chain.txt", "ld/q.txt"},
            {"sub/back", "../a/b"},
            {"sub/escape", "../../d"},
            {"rootlink", drive},
        };
        // Making a symbolic link does not look at its target, so loop1 can be made before loop2
        // exists, and dangling and out_new can name files that are never there.
        for (const auto& [name, target] : links) {
            fs::create_symlink(target, drive / name);
        }
    }
};

TEST(DriveRoot, FollowsOnlyWhatStaysInsideTheDrive) {
    // The whole route counts, not just its end: "up/drive/p.txt" would finish at a file of the
    // drive but passes through the directory above it, so it is refused, while "sub/../p.txt"
    // never rises above the root. "p.txt/x" differs in its error because a file stands where a
    // directory is needed.
    const struct {
        const char* path;
        const char* contents;  // null: fails with error
        int error;
    } cases[] = {
        {"p.txt", "p", 0},
        {"a/b/lnk.txt", "p", 0},
        {"abs_in.txt", "p", 0},
        {"ld/q.txt", "q", 0},
        {"chain.txt", "q", 0},
        {"self/p.txt", "p", 0},
        {"sub/back/lnk.txt", "p", 0},
        {"sub/../p.txt", "p", 0},
        {"rootlink/sub/q.txt", "q", 0},
        {"a/b/out.txt", nullptr, ENOENT},
        {"abs_out.txt", nullptr, ENOENT},
        {"lout/inner.txt", nullptr, ENOENT},
        {"up/secret.txt", nullptr, ENOENT},
        {"up/drive/p.txt", nullptr, ENOENT},
        {"sub/escape/inner.txt", nullptr, ENOENT},
        {"../secret.txt", nullptr, ENOENT},
        {"loop1", nullptr, ENOENT},
        {"dangling", nullptr, ENOENT},
        {"missing.txt", nullptr, ENOENT},
        {"p.txt/x", nullptr, ENOTDIR},
    };
    // One tree serves every answer, since this test only opens what is there.
    LinkTree tree;
    for (const int answer : openat2_answers) {
        SCOPED_TRACE(answer);
        const bool ran = run_with_openat2_answer(answer, [&] {
            DriveRoot root;
            ASSERT_EQ(DriveRoot::open_root(tree.drive.string(), root), 0);
            // Answer 0 leaves it open which way is used; with any other answer the walk must be
            // the one at work, or the cases below would test the kernel twice.
            if (answer != 0) {
                EXPECT_FALSE(root.kernel_resolves()) << "the walk is not the one tested";
            }
            for (const auto& test : cases) {
                SCOPED_TRACE(test.path);
                HostOpen opened = root.open(test.path, O_RDONLY);
                if (test.contents == nullptr) {
                    EXPECT_FALSE(opened.ok());
                    EXPECT_EQ(opened.error_number, test.error);
                } else {
                    ASSERT_TRUE(opened.ok()) << opened.error_number;
                    EXPECT_EQ(read_all(opened.fd.get()), test.contents);
                }
            }
            // Directories open as directories, the root by "" and by a link back to it.
            for (const char* directory : {"", "ld", "sub/back", "self", "rootlink"}) {
                SCOPED_TRACE(directory);
                EXPECT_TRUE(root.open(directory, O_PATH | O_DIRECTORY).ok());
            }
            // The file is there and inside the drive, so asking for a directory gives ENOTDIR and
            // not the ENOENT of a path that leads out.
            EXPECT_EQ(root.open("p.txt", O_PATH | O_DIRECTORY).error_number, ENOTDIR);
        });
        EXPECT_TRUE(ran) << "no system-call filter could be installed";
    }
}

TEST(DriveRoot, MakesNewFilesOnlyBeneathTheRootAndNeverThroughALink) {
    // O_EXCL does not follow a link in the last place, so the name itself is already taken:
    // dangling and out_new answer EEXIST though their targets are missing. A link earlier in the
    // path is followed, so ld/new.txt is made in sub.
    const struct {
        const char* path;
        int error;  // 0: made, inside the drive
    } cases[] = {
        {"new.txt", 0},    {"ld/new.txt", 0},        {"dangling", EEXIST},   {"out_new", EEXIST},
        {"p.txt", EEXIST}, {"lout/new.txt", ENOENT}, {"up/new.txt", ENOENT}, {"../new.txt", ENOENT},
    };
    for (const int answer : openat2_answers) {
        SCOPED_TRACE(answer);
        // A new tree for each answer: new.txt left by one run would make the next one fail with
        // EEXIST.
        LinkTree tree;
        EXPECT_TRUE(run_with_openat2_answer(answer, [&] {
            DriveRoot root;
            ASSERT_EQ(DriveRoot::open_root(tree.drive.string(), root), 0);
            for (const auto& test : cases) {
                SCOPED_TRACE(test.path);
                HostOpen made = root.open(test.path, O_RDWR | O_CREAT | O_EXCL, 0644);
                EXPECT_EQ(made.ok() ? 0 : made.error_number, test.error);
            }
        })) << "no system-call filter could be installed";
        EXPECT_TRUE(fs::exists(tree.drive / "new.txt"));
        EXPECT_TRUE(fs::exists(tree.drive / "sub" / "new.txt"));
        // made.txt is the target of out_new, and nowhere, checked last, that of dangling; either
        // one existing would mean that a file was made through a link.
        EXPECT_FALSE(fs::exists(tree.outer.path() / "made.txt"));
        EXPECT_FALSE(fs::exists(tree.outer.path() / "new.txt"));
        EXPECT_FALSE(fs::exists(tree.outer.path() / "d" / "new.txt"));
        EXPECT_FALSE(fs::exists(tree.drive / "nowhere"));
    }
}

}  // namespace
}  // namespace ondrel::testing
