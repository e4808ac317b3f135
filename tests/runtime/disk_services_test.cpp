// The disk services on the real DOS file services over temporary host directories (drive C:,
// and drive D: for the two-drive cases): renaming, changing and reporting the current
// directory, the attribute query, and the error each service raises.
#include "runtime/disk_services.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/disk_machine.hpp"
#include "support/test_machine.hpp"

namespace ondrel::runtime {
namespace {

namespace fs = std::filesystem;
using testing::DiskMachine;
using testing::raised;

// ---- rename_file ----------------------------------------------------------------------------

TEST(RenameFile, RenamesAndMovesWithinTheDrive) {
    DiskMachine disk;
    disk.c.write_file("old.txt", "content");
    disk.make_directory("SUB");
    rename_file(disk.runtime, "old.txt", "new.txt");
    EXPECT_FALSE(disk.c.exists("old.txt"));
    EXPECT_EQ(disk.c.read_file("new.txt"), "content");
    // A path in the new name moves the file. The directory is found without regard to case, so
    // "sub" reaches SUB, while the new file keeps the lower case it was given.
    rename_file(disk.runtime, "new.txt", "sub\\moved.txt");
    EXPECT_EQ(disk.c.read_file("SUB/moved.txt"), "content");
    // Hidden files count as files.
    disk.c.write_file(".secret", "s");
    platform::FindState search;
    // The DOS name of the dot file is taken from a search instead of being assumed. The other file
    // has been moved into SUB by now, so this is the only file left in the root.
    auto hidden = disk.dos.find_first("*.*", platform::DosAttribute::hidden, search);
    ASSERT_TRUE(hidden.ok());
    ASSERT_TRUE(hidden->attribute.is_hidden());
    rename_file(disk.runtime, hidden->name, "shown");
    EXPECT_FALSE(disk.c.exists(".secret"));
    EXPECT_EQ(disk.c.read_file("shown"), "s");
}

TEST(RenameFile, Errors) {
    const std::string long_name(128, 'a');
    // Two characters and 125 more make 127, one less than the refused length of 128. This name
    // passes the check, and the missing old file is reported instead.
    const std::string longest_name = "x\\" + std::string(125, 'a');
    struct Case {
        std::string old_name;
        std::string new_name;
        int error;
    };
    // A bad name gives 64 before the disk is looked at, so a missing old file doesn't matter
    // there. An empty name is not a bad one: it ends in 53. A directory can't be renamed as the
    // old name (53), yet as the new name it counts as taken (58). A missing directory gives 53 in
    // the old name but 76 in the new one.
    const Case cases[] = {
        // The new name is looked at first.
        {.old_name = "missing", .new_name = long_name, .error = 64},
        {.old_name = "missing", .new_name = "b*.txt", .error = 64},
        {.old_name = "a?.txt", .new_name = "b.txt", .error = 64},
        {.old_name = long_name, .new_name = "b.txt", .error = 64},
        {.old_name = "missing", .new_name = longest_name, .error = 53},
        {.old_name = "", .new_name = "b.txt", .error = 53},
        {.old_name = "", .new_name = "", .error = 53},
        {.old_name = "dir", .new_name = "b.txt", .error = 53},
        {.old_name = "nodir\\a.txt", .new_name = "b.txt", .error = 53},
        {.old_name = "a.txt", .new_name = "exists.txt", .error = 58},
        {.old_name = "a.txt", .new_name = "dir", .error = 58},
        {.old_name = "a.txt", .new_name = "nodir\\b.txt", .error = 76},
        {.old_name = "a.txt", .new_name = "d:b.txt", .error = 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.old_name + " -> " + c.new_name);
        DiskMachine disk;
        disk.c.write_file("a.txt", "a");
        disk.c.write_file("exists.txt", "e");
        disk.make_directory("DIR");
        EXPECT_EQ(raised([&] { rename_file(disk.runtime, c.old_name, c.new_name); }), c.error);
        // A refused rename leaves both files as they were; with error 58 the existing target in
        // particular keeps its content.
        EXPECT_EQ(disk.c.read_file("a.txt"), "a");
        EXPECT_EQ(disk.c.read_file("exists.txt"), "e");
    }
}

// ---- change_directory and current_directory -------------------------------------------------

TEST(ChangeDirectory, MovesBelowTheRootAndBack) {
    DiskMachine disk;
    disk.make_directory("SUB/INNER");
    // An empty drive argument asks for the current drive. Only the root is reported with a
    // backslash at the end.
    EXPECT_EQ(current_directory(disk.runtime, ""), "C:\\");
    change_directory(disk.runtime, "sub");
    EXPECT_EQ(current_directory(disk.runtime, ""), "C:\\SUB");
    // The path is relative to the current directory, so this reaches SUB\INNER and not a directory
    // in the root.
    change_directory(disk.runtime, "inner");
    EXPECT_EQ(current_directory(disk.runtime, ""), "C:\\SUB\\INNER");
    EXPECT_EQ(current_directory(disk.runtime, "c"), "C:\\SUB\\INNER");
    change_directory(disk.runtime, ".");
    EXPECT_EQ(current_directory(disk.runtime, ""), "C:\\SUB\\INNER");
    change_directory(disk.runtime, "..");
    EXPECT_EQ(current_directory(disk.runtime, ""), "C:\\SUB");
    change_directory(disk.runtime, "\\");
    EXPECT_EQ(current_directory(disk.runtime, ""), "C:\\");
}

TEST(ChangeDirectory, OtherDriveChangesOnlyThatDrive) {
    DiskMachine disk;
    fs::create_directories(disk.d.path() / "WORK");
    change_directory(disk.runtime, "d:\\work");
    // Each drive keeps its own current directory, and naming D: in a path does not make it the
    // current drive.
    EXPECT_EQ(current_directory(disk.runtime, ""), "C:\\");
    EXPECT_EQ(current_directory(disk.runtime, "d"), "D:\\WORK");
    // The drive may be given as a letter alone or with its colon, in either case.
    EXPECT_EQ(current_directory(disk.runtime, "D:"), "D:\\WORK");
}

TEST(ChangeDirectory, Errors) {
    struct Case {
        const char* path;
        int error;
    };
    // "sub\..\.." climbs back to the root and then one step too far. The patterns "s*" and "su?"
    // would match SUB, but they are not expanded.
    const Case cases[] = {
        {.path = "..", .error = 76},  // the root has no parent
        {.path = "sub\\..\\..", .error = 76}, {.path = "\\..", .error = 76},
        {.path = "missing", .error = 76},     {.path = "file.txt", .error = 76},
        {.path = "s*", .error = 76},          {.path = "su?", .error = 76},
        {.path = "q:\\", .error = 68},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DiskMachine disk;
        disk.make_directory("SUB");
        disk.c.write_file("file.txt", "");
        EXPECT_EQ(raised([&] { change_directory(disk.runtime, c.path); }), c.error);
        // A failed change leaves no half-way position behind, even when the first part of the path
        // exists.
        EXPECT_EQ(current_directory(disk.runtime, ""), "C:\\");
    }
}

// ---- file_attribute -------------------------------------------------------------------------

TEST(FileAttribute, WholeByteOfTheEntry) {
    DiskMachine disk;
    disk.c.write_file("plain.txt", "");
    disk.c.write_file("locked.txt", "");
    disk.make_read_only("locked.txt");
    disk.c.write_file(".dotfile", "");
    disk.make_directory("DIR");
    // The values are sums of the DOS attribute bits: archive is 32, read-only adds 1 to make 33,
    // and hidden adds 2 to make 34. A directory has 16 alone.
    EXPECT_EQ(file_attribute(disk.runtime, "plain.txt"), 32);
    EXPECT_EQ(file_attribute(disk.runtime, "locked.txt"), 33);
    EXPECT_EQ(file_attribute(disk.runtime, "dir"), 16);
    platform::FindState search;
    // The dot file must be the first match here, since the value expected below is that of a
    // hidden file.
    auto hidden = disk.dos.find_first("*.*", platform::DosAttribute::hidden, search);
    ASSERT_TRUE(hidden.ok());
    EXPECT_EQ(file_attribute(disk.runtime, hidden->name), 34);
}

TEST(FileAttribute, Errors) {
    struct Case {
        const char* name;
        int error;
    };
    // A wildcard is refused even when it would match just one file, as "plain.tx?" does. A missing
    // directory gives 76 here, where renaming reports 53 for the old name.
    const Case cases[] = {
        {.name = "*.txt", .error = 64},
        {.name = "plain.tx?", .error = 64},
        {.name = "missing.txt", .error = 53},
        {.name = "nodir\\plain.txt", .error = 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskMachine disk;
        disk.c.write_file("plain.txt", "");
        EXPECT_EQ(raised([&] { file_attribute(disk.runtime, c.name); }), c.error);
    }
}

}  // namespace
}  // namespace ondrel::runtime
