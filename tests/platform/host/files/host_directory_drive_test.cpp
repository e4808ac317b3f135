// The directory services on a host-directory drive: delete, rename, change and get the
// current directory, free space, the drives of the settings, and the rules that keep every
// path inside the drive. Searches are tested in host_directory_test.cpp, the rules that hold
// on every kind of drive in tests/platform/dos/.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/files/host_dos_file_system.hpp"
#include "support/start_directory_at.hpp"
#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

using testing::dos_contents;
using testing::find_names;
using testing::TemporaryDirectory;
using testing::TestDrive;

// The rows run in order on one drive, so each sees what the earlier ones left: a.txt survives the
// wildcard and error rows, is deleted by the row before the last, and is then reported missing
// when the same path comes again.
TEST(DosDirectory, DeleteAnswersWithDosErrors) {
    TestDrive drive;
    drive.directory.write_file("a.txt", "");
    // A leading dot makes no DOS name, so this file is reached only through its alias, the
    // HIDDEN~1 of the table.
    drive.directory.write_file(".hidden", "");
    std::filesystem::create_directory(drive.host_path("dir"));
    const struct {
        const char* path;
        DosError error;
    } cases[] = {
        {"missing.txt", DosError::file_not_found},
        {"nodir\\a.txt", DosError::path_not_found},
        {"*.txt", DosError::path_not_found},
        {"a?.txt", DosError::path_not_found},
        {"dir", DosError::access_denied},
        {"nul", DosError::access_denied},
        {"q:a.txt", DosError::invalid_drive},
        {"..\\a.txt", DosError::path_not_found},
        {"hidden~1", DosError::none},  // hidden files are deleted
        {"a.txt", DosError::none},
        {"a.txt", DosError::file_not_found},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        // A successful call reads as DosError::none here, which lets one comparison serve the rows
        // that delete and the rows that are refused.
        EXPECT_EQ(drive.dos->remove(test.path).error(), test.error);
    }
    EXPECT_FALSE(drive.directory.exists(".hidden"));
    EXPECT_TRUE(std::filesystem::is_directory(drive.host_path("dir")));
}

// The table is a sequence: refused renames must leave both names untouched, because the last three
// rows still need \dir, \a.txt and \b.txt. The directory has to become \folder before a.txt can be
// moved into it.
TEST(DosDirectory, RenameAnswersWithDosErrors) {
    TemporaryDirectory other;
    TestDrive drive({{'D', other.path().string()}});
    drive.directory.write_file("a.txt", "a");
    drive.directory.write_file("b.txt", "b");
    drive.directory.write_file("dir/inner.txt", "i");
    std::filesystem::create_directory(drive.host_path("dir2"));
    std::filesystem::create_directory(drive.host_path("cur"));
    // The row that renames \cur expects remove_current_directory, which depends on this change.
    // From here on a path without a leading backslash would start in \CUR, so the C: paths of the
    // table are all rooted.
    ASSERT_TRUE(drive.dos->change_directory("\\CUR"));
    const struct {
        const char* from;
        const char* to;
        DosError error;
    } cases[] = {
        {"\\a.txt", "d:\\a.txt", DosError::not_same_device},
        {"\\a.txt", "q:\\a.txt", DosError::invalid_drive},
        {"\\a.txt", "\\B.TXT", DosError::access_denied},  // never replaces
        {"\\missing.txt", "\\c.txt", DosError::file_not_found},
        {"\\nodir\\a.txt", "\\c.txt", DosError::path_not_found},
        {"\\a.txt", "\\nodir\\c.txt", DosError::path_not_found},
        {"\\*.txt", "\\c.txt", DosError::path_not_found},
        {"\\a.txt", "\\c?.txt", DosError::path_not_found},
        {"\\a.txt", "\\nul", DosError::access_denied},
        {"\\a.txt", "\\ b.txt", DosError::access_denied},   // a blank in front
        {"\\dir", "\\dir2\\dir", DosError::access_denied},  // a directory does not move
        {"\\cur", "\\now", DosError::remove_current_directory},
        {"\\dir", "\\folder", DosError::none},
        {"\\a.txt", "\\folder\\moved.txt", DosError::none},
        {"\\b.txt", "\\longfilename.text", DosError::none},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.from << " -> " << test.to);
        EXPECT_EQ(drive.dos->rename(test.from, test.to).error(), test.error);
    }
    // inner.txt was never renamed itself; it is found here because a renamed directory keeps its
    // contents.
    EXPECT_EQ(drive.directory.read_file("folder/inner.txt"), "i");
    EXPECT_EQ(drive.directory.read_file("folder/moved.txt"), "a");
    // The name asked for was longfilename.text: eight characters of the name and three of the
    // extension are kept, which gives longfile.tex.
    EXPECT_EQ(drive.directory.read_file("longfile.tex"), "b");
    EXPECT_EQ(dos_contents(*drive.dos, "\\folder\\inner.txt"), "i");
    EXPECT_EQ(find_names(*drive.dos, "\\*.*"),
              (std::vector<std::string>{"CUR", "DIR2", "FOLDER", "LONGFILE.TEX"}));
}

TEST(DosDirectory, RenameNeverOverwritesAHostFileDosCannotSee) {
    TemporaryDirectory outside;
    TestDrive drive;
    drive.directory.write_file("a.txt", "a");
    // A link that leads out of the drive does not exist for DOS, but its name is taken.
    std::filesystem::create_symlink(outside.path(), drive.host_path("OUT.TXT"));
    // The two names differ in case, so on a case-sensitive host a plain rename to out.txt would
    // succeed and leave two names that are one to DOS. The collision has to be found by comparing
    // names without regard to case, links that DOS cannot see included.
    EXPECT_EQ(drive.dos->rename("a.txt", "out.txt").error(), DosError::access_denied);
    EXPECT_TRUE(std::filesystem::is_symlink(drive.host_path("OUT.TXT")));
    EXPECT_EQ(drive.directory.read_file("a.txt"), "a");
    EXPECT_EQ(drive.dos->create("out.txt", DosAttribute{}).error(), DosError::access_denied);
}

TEST(DosDirectory, ChangeAndGetTheCurrentDirectoryPerDrive) {
    TemporaryDirectory other;
    std::filesystem::create_directories(other.path() / "Tools" / "bin");
    TestDrive drive({{'D', other.path().string()}});
    std::filesystem::create_directories(drive.host_path("dos/util"));
    drive.directory.write_file("file.txt", "");
    // The drive argument counts from 1 for A:, with 0 for the current drive, so 3 is C: and 4 is
    // D:. The answer has neither drive letter nor leading backslash, which makes the root an empty
    // string.
    EXPECT_EQ(*drive.dos->current_directory(0), "");
    ASSERT_TRUE(drive.dos->change_directory("dos\\util"));
    EXPECT_EQ(*drive.dos->current_directory(0), "DOS\\UTIL");
    ASSERT_TRUE(drive.dos->change_directory(".."));
    EXPECT_EQ(*drive.dos->current_directory(3), "DOS");
    // A drive letter changes that drive's directory only; the current drive stays C:.
    ASSERT_TRUE(drive.dos->change_directory("d:tools\\bin"));
    EXPECT_EQ(*drive.dos->current_directory(4), "TOOLS\\BIN");
    EXPECT_EQ(*drive.dos->current_directory(0), "DOS");
    // This number counts from 0 for A:, unlike the argument of current_directory: C: is 2 here and
    // 3 there.
    EXPECT_EQ(drive.dos->current_drive(), 2);
    EXPECT_EQ(ondrel::testing::start_directory_path(*drive.dos),
              std::filesystem::canonical(drive.host_path("dos")));
    const struct {
        const char* path;
        DosError error;
    } cases[] = {
        {"\\missing", DosError::path_not_found}, {"\\file.txt", DosError::path_not_found},
        {"\\..", DosError::path_not_found},      {"q:\\", DosError::invalid_drive},
        {"\\d*s", DosError::path_not_found},     {"\\nul", DosError::path_not_found},
        {"", DosError::path_not_found},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(drive.dos->change_directory(test.path).error(), test.error);
        // A refused change must leave the old directory in force, so it is checked after every
        // row. \d*s would match DOS as a pattern, yet wildcards are not expanded here.
        EXPECT_EQ(*drive.dos->current_directory(0), "DOS");
    }
    // 17 is Q:, a valid letter with no drive behind it; 27 lies one past Z:. Both get the same
    // error.
    EXPECT_EQ(drive.dos->current_directory(17).error(), DosError::invalid_drive);
    EXPECT_EQ(drive.dos->current_directory(27).error(), DosError::invalid_drive);
    ASSERT_TRUE(drive.dos->change_directory("\\"));
    EXPECT_EQ(*drive.dos->current_directory(0), "");
    // Relative paths follow the current directory of their drive.
    drive.directory.write_file("dos/util/u.txt", "u");
    ASSERT_TRUE(drive.dos->change_directory("dos"));
    EXPECT_EQ(dos_contents(*drive.dos, "util\\u.txt"), "u");
    // With no backslash after the colon the path is still relative: C: stands in \DOS, so this
    // reads \DOS\UTIL\U.TXT.
    EXPECT_EQ(dos_contents(*drive.dos, "c:util\\u.txt"), "u");
}

TEST(DosDirectory, NoPathLeavesTheDrive) {
    TemporaryDirectory outside;
    std::filesystem::create_directories(outside.path() / "secret");
    std::filesystem::path secret_file = outside.path() / "secret" / "key.txt";
    { std::ofstream(secret_file) << "secret"; }
    TestDrive drive;
    drive.directory.write_file("inside/data.txt", "inside");
    std::filesystem::create_symlink(outside.path(), drive.host_path("escape"));
    std::filesystem::create_symlink(secret_file, drive.host_path("key.txt"));
    // A relative link resolves from the directory that holds it: from inside, the first .. is the
    // drive's root and the second is already above it.
    std::filesystem::create_symlink("../..", drive.host_path("inside/up"));
    std::filesystem::create_symlink("nowhere", drive.host_path("dangling"));
    std::filesystem::create_symlink("inside", drive.host_path("alias"));
    // Links that lead outside (or nowhere) do not exist; a link inside the drive works.
    EXPECT_EQ(find_names(*drive.dos, "*.*"), (std::vector<std::string>{"ALIAS", "INSIDE"}));
    // Error 3 (path not found) comes when a directory on the way is missing, error 2 (file not
    // found) when only the last name is. The outside link is a directory in this path and the file
    // itself in the next.
    EXPECT_EQ(dos_contents(*drive.dos, "escape\\secret\\key.txt"), "<error 3>");
    EXPECT_EQ(dos_contents(*drive.dos, "key.txt"), "<error 2>");
    // Had the link been followed, only key.txt would be missing and the answer would be error 2;
    // error 3 shows that the walk stopped at the link.
    EXPECT_EQ(dos_contents(*drive.dos, "inside\\up\\key.txt"), "<error 3>");
    EXPECT_EQ(dos_contents(*drive.dos, "alias\\data.txt"), "inside");
    EXPECT_EQ(drive.dos->change_directory("escape").error(), DosError::path_not_found);
    // The first .. leads back to the root, and the second is refused instead of staying there.
    EXPECT_EQ(drive.dos->change_directory("\\inside\\..\\..").error(), DosError::path_not_found);
    EXPECT_EQ(drive.dos->remove("key.txt").error(), DosError::file_not_found);
    EXPECT_TRUE(std::filesystem::exists(secret_file));
    // Deleting a link inside the drive removes the link, not the file it names.
    drive.directory.write_file("target.txt", "t");
    std::filesystem::create_symlink("target.txt", drive.host_path("link.txt"));
    ASSERT_TRUE(drive.dos->remove("link.txt"));
    EXPECT_EQ(drive.directory.read_file("target.txt"), "t");
}

TEST(DosDirectory, FreeSpaceInDosFigures) {
    TestDrive drive;
    DosResult<DiskFree> free = drive.dos->free_space(0);
    ASSERT_TRUE(free);
    struct statvfs host {};
    ASSERT_EQ(::statvfs(drive.directory.path().c_str(), &host), 0);
    EXPECT_EQ(free->bytes_per_sector, 512);
    unsigned spc = free->sectors_per_cluster;
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 6 & 5 is 4.
    EXPECT_TRUE(spc >= 1 && spc <= 64 && (spc & (spc - 1)) == 0);
    EXPECT_LE(free->free_clusters, free->total_clusters);
    unsigned long long cluster = 512ULL * spc;
    unsigned long long host_total = static_cast<unsigned long long>(host.f_blocks) * host.f_frsize;
    // f_bavail counts the blocks an unprivileged user may still take, so it leaves out any that
    // the file system reserves for root.
    unsigned long long host_free = static_cast<unsigned long long>(host.f_bavail) * host.f_frsize;
    // Cluster counts are held to 16 bits. A host of 100 MiB has 204800 sectors: clusters of 2
    // sectors still give 102400, clusters of 4 give 51200, so 4 is the answer. At 64 sectors the
    // limit is just under 2 GiB, and anything larger is reported as full-scale figures.
    if (host_total / cluster <= 0xFFFF) {
        // Small enough to show whole: the smallest cluster that fits, free to one cluster.
        EXPECT_TRUE(spc == 1 || host_total / (cluster / 2) > 0xFFFF);
        EXPECT_EQ(free->total_clusters, host_total / cluster);
        // Other processes may write to the host between free_space and statvfs, so the figures may
        // differ by one percent of the total, plus a cluster for rounding down.
        EXPECT_NEAR(static_cast<double>(free->free_clusters) * cluster,
                    static_cast<double>(host_free), 0.01 * host_total + cluster);
    } else {
        EXPECT_EQ(spc, 64U);
        EXPECT_EQ(free->total_clusters, 0xFFFF);
    }
    EXPECT_EQ(drive.dos->free_space(17).error(), DosError::invalid_drive);
    EXPECT_TRUE(drive.dos->free_space(3));
}

TEST(DosDirectory, DrivesFromSettings) {
    Environment environment({"PATH=/bin", "ONDREL_DRIVE_D=/data", "ONDREL_DRIVE_e=/e",
                             "ONDREL_DRIVE_C=/elsewhere", "ONDREL_DRIVE_1=/x",
                             "ONDREL_DRIVE_FF=/y"});
    // The start directory is always C:, so ONDREL_DRIVE_C loses to it. A lower-case letter counts
    // as its upper-case one, and a suffix that is not exactly one letter, such as 1 or FF, adds no
    // drive.
    DriveMap drives = HostDosFileSystem::drives_from_settings(environment, "/start");
    EXPECT_EQ(drives, (DriveMap{{'C', "/start"}, {'D', "/data"}, {'E', "/e"}}));
}

}  // namespace
}  // namespace ondrel::platform
