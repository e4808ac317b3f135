// Deletion by pattern on the real DOS file services over a temporary drive C:: a read-only
// file among the matches, the stored hidden and system bits, case twins, the aliases of the
// files left, and the error each deletion raises.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/disk_services.hpp"
#include "support/disk_machine.hpp"
#include "support/test_machine.hpp"

namespace ondrel::runtime {
namespace {

namespace fs = std::filesystem;
using testing::DiskMachine;
using testing::raised;

// ---- delete_files ---------------------------------------------------------------------------

TEST(DeleteFiles, ReadOnlyMatchStopsAfterTheEarlierOnesAreGone) {
    // Read-only is enforced by the DOS layer itself, so this holds when the tests run as root.
    DiskMachine disk;
    disk.c.write_file("a.txt", "");
    disk.c.write_file("b.txt", "");
    disk.c.write_file("c.txt", "");
    disk.c.write_file("keep.doc", "");
    disk.make_read_only("b.txt");
    EXPECT_EQ(raised([&] { delete_files(disk.runtime, "*.txt"); }), 75);
    EXPECT_FALSE(disk.c.exists("a.txt"));
    EXPECT_TRUE(disk.c.exists("b.txt"));
    EXPECT_TRUE(disk.c.exists("c.txt"));
    EXPECT_TRUE(disk.c.exists("keep.doc"));
    EXPECT_EQ(disk.rows()[0], "");
    EXPECT_EQ(disk.runtime.console.cursor(), (platform::Position{1, 1}));
}

TEST(DeleteFiles, DeletesOnlyPlainFilesThatMatch) {
    // Host names as written below; "SUB" is a directory, ".hidden" reads as hidden.
    struct Case {
        const char* pattern;
        std::vector<std::string> gone;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {.pattern = "*.*",
         .gone = {"one.txt", "TWO", "Y"},
         .kept = {".hidden", "SUB", "SUB/X.TXT", "SUB/Y"}},
        {.pattern = "*.txt", .gone = {"one.txt"}, .kept = {"TWO", "SUB/X.TXT"}},
        {.pattern = "t?o", .gone = {"TWO"}, .kept = {"one.txt"}},
        {.pattern = "c:", .gone = {"one.txt", "TWO", "Y"}, .kept = {"SUB/X.TXT", ".hidden"}},
        {.pattern = "sub\\", .gone = {"SUB/X.TXT", "SUB/Y"}, .kept = {"one.txt", "TWO"}},
        {.pattern = "sub\\*.txt", .gone = {"SUB/X.TXT"}, .kept = {"SUB/Y", "one.txt"}},
        {.pattern = "c:\\sub\\y", .gone = {"SUB/Y"}, .kept = {"SUB/X.TXT", "Y"}},
        // DOS takes "/" as a separator too: the match in SUB goes, not the root's namesake.
        {.pattern = "sub/y", .gone = {"SUB/Y"}, .kept = {"Y", "SUB/X.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        DiskMachine disk;
        disk.c.write_file("one.txt", "");
        disk.c.write_file("TWO", "");
        disk.c.write_file("Y", "");
        disk.c.write_file(".hidden", "");
        disk.c.write_file("SUB/X.TXT", "");
        disk.c.write_file("SUB/Y", "");
        delete_files(disk.runtime, c.pattern);
        for (const std::string& name : c.gone) {
            EXPECT_FALSE(disk.c.exists(name)) << name;
        }
        for (const std::string& name : c.kept) {
            EXPECT_TRUE(disk.c.exists(name)) << name;
        }
    }
}

// Hidden and system bits stored on the host keep a file from a deletion, in a small
// directory and in one large enough that its attributes are read on other threads.
TEST(DeleteFiles, StoredHiddenAndSystemFilesStay) {
    for (int filler : {0, 3000}) {
        SCOPED_TRACE(filler);
        DiskMachine disk;
        for (int i = 0; i < filler; ++i) {
            disk.c.write_file("f" + std::to_string(i) + ".dat", "");
        }
        disk.c.write_file("plain.txt", "");
        disk.c.write_file("hid.txt", "");
        disk.c.write_file("sys.txt", "");
        if (::setxattr((disk.c.path() / "hid.txt").c_str(), "user.DOSATTRIB", "0x22", 4, 0) != 0) {
            GTEST_SKIP() << "no extended attributes on the temporary directory";
        }
        ASSERT_EQ(::setxattr((disk.c.path() / "sys.txt").c_str(), "user.DOSATTRIB", "0x4", 3, 0),
                  0);
        delete_files(disk.runtime, "*.*");
        EXPECT_FALSE(disk.c.exists("plain.txt"));
        EXPECT_FALSE(disk.c.exists("f0.dat"));
        EXPECT_TRUE(disk.c.exists("hid.txt"));
        EXPECT_TRUE(disk.c.exists("sys.txt"));
    }
}

TEST(DeleteFiles, CaseTwinsAreDeletedOneByItsOwnName) {
    DiskMachine disk;
    disk.c.write_file("note.txt", "lower");
    disk.c.write_file("NOTE.TXT", "upper");
    platform::FindState search;
    auto first = disk.dos.find_first("*.*", 0, search);
    ASSERT_TRUE(first.ok());
    auto second = disk.dos.find_next(search);
    ASSERT_TRUE(second.ok());
    ASSERT_NE(first->name, second->name);
    delete_files(disk.runtime, second->name);
    EXPECT_NE(disk.c.exists("note.txt"), disk.c.exists("NOTE.TXT"));
    platform::FindState again;
    auto left = disk.dos.find_first("*.*", 0, again);
    ASSERT_TRUE(left.ok());
    EXPECT_EQ(left->name, first->name);
}

TEST(DeleteFiles, AliasesStayTrueWhileTheirNeighboursGo) {
    // Long host names with one start all need aliases; deleting some must not shift the
    // aliases of the others onto different files.
    DiskMachine disk;
    for (int i = 1; i <= 12; ++i) {
        disk.c.write_file("quarterly report " + std::to_string(i) + ".markdown", std::to_string(i));
    }
    platform::FindState search;
    std::vector<std::string> names;
    for (auto found = disk.dos.find_first("*.*", 0, search); found.ok();
         found = disk.dos.find_next(search)) {
        names.push_back(found->name);
    }
    ASSERT_EQ(names.size(), 12U);
    // What each alias names at the start, read through the DOS layer.
    auto contents_of = [&](const std::string& name) {
        auto handle = disk.dos.open(name, platform::AccessMode::read_only);
        EXPECT_TRUE(handle.ok()) << name;
        std::array<std::uint8_t, 16> buffer{};
        auto got = disk.dos.read(*handle, buffer);
        disk.dos.close(*handle);
        return std::string(buffer.begin(), buffer.begin() + (got.ok() ? *got : 0));
    };
    const std::string first = contents_of(names[0]);
    const std::string third = contents_of(names[2]);
    const std::string last = contents_of(names[11]);
    // Rename the third alias, delete the first, then rename the last: each one reaches the
    // file it named at the start.
    rename_file(disk.runtime, names[2], "third.txt");
    delete_files(disk.runtime, names[0]);
    rename_file(disk.runtime, names[11], "last.txt");
    EXPECT_EQ(disk.c.read_file("third.txt"), third);
    EXPECT_EQ(disk.c.read_file("last.txt"), last);
    int left = 0;
    for (const auto& entry : fs::directory_iterator(disk.c.path())) {
        EXPECT_NE(disk.c.read_file(entry.path().filename().string()), first);
        ++left;
    }
    EXPECT_EQ(left, 11);
    // Then every remaining file goes with one pattern.
    delete_files(disk.runtime, "*.*");
    EXPECT_TRUE(fs::is_empty(disk.c.path()));
}

TEST(DeleteFiles, Errors) {
    struct Case {
        const char* pattern;
        int error;
    };
    const Case cases[] = {
        {.pattern = "", .error = 5},
        {.pattern = "missing.txt", .error = 53},
        {.pattern = "*.doc", .error = 53},
        {.pattern = "dir", .error = 53},  // a directory is no plain file
        {.pattern = "nodir\\*.*", .error = 76},
        {.pattern = "q:*.*", .error = 68},  // no such drive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        DiskMachine disk;
        disk.c.write_file("file.txt", "x");
        disk.make_directory("DIR");
        EXPECT_EQ(raised([&] { delete_files(disk.runtime, c.pattern); }), c.error);
        EXPECT_TRUE(disk.c.exists("file.txt"));
    }
}

}  // namespace
}  // namespace ondrel::runtime
