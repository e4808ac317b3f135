// The disk services on the real DOS file services over temporary host directories (drive C:,
// and drive D: for the two-drive cases): the listing's layout on 80 and 40 columns, deletion
// by pattern with a read-only file among the matches, renaming, changing and reporting the
// current directory, the attribute query, and the error each service raises.
#include "runtime/disk_services.hpp"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/dos_file_system.hpp"
#include "platform/host/ports.hpp"
#include "platform/standard_devices.hpp"
#include "runtime/number_text.hpp"
#include "support/test_machine.hpp"

namespace ondrel::runtime {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

// Drives C: and D: over two temporary directories, on a screen of the given width.
struct DiskMachine {
    explicit DiskMachine(int width = 80)
        : video(width, 25),
          ports(platform::PortBindings{}),
          devices(video, ports, &test.keyboard),
          dos(platform::DriveMap{{'C', c.path().string()}, {'D', d.path().string()}}, devices),
          machine(parts()),
          runtime(machine) {
        console_start(runtime.console);
        console_clear(runtime.console);
    }

    platform::Machine parts() {
        platform::Machine m = test.machine();
        m.video = &video;
        m.dos = &dos;
        m.ports = &ports;
        return m;
    }

    std::vector<std::string> rows() const { return testing::screen_rows(video.grid()); }
    void make_directory(const std::string& relative) const {
        fs::create_directories(c.path() / relative);
    }
    void make_read_only(const std::string& relative) const {
        fs::permissions(c.path() / relative,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    // The free-space line as the listing must write it.
    std::string free_line() {
        auto free = dos.free_space(0);
        EXPECT_TRUE(free.ok());
        std::uint64_t bytes =
            std::uint64_t{free->bytes_per_sector} * free->sectors_per_cluster * free->free_clusters;
        if (bytes > 2147483647U) {
            bytes = 2147483647U;
        }
        std::string line = format_number(static_cast<double>(bytes), 15) + "Bytes free";
        return line;
    }

    testing::TestMachine test;
    platform::Video video;
    TemporaryDirectory c;
    TemporaryDirectory d;
    platform::HostPorts ports;
    platform::StandardDevices devices;
    platform::HostDosFileSystem dos;
    platform::Machine machine;
    Runtime runtime;
};

// The run-time error the action raised; none when it returned.
std::optional<int> raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const FatalError& error) {
        EXPECT_NE(error.location, 0U);
        return error.number;
    }
    return std::nullopt;
}

// ---- list_directory -------------------------------------------------------------------------

void fill_listing_fixture(DiskMachine& disk) {
    disk.c.write_file("alpha.txt", "a");
    disk.c.write_file("BETA", "b");
    disk.make_directory("DOS");
    disk.c.write_file("gamma.c", "");
    disk.c.write_file("README.MD", "r");
    disk.c.write_file(".profile", "hidden by its dot");
}

TEST(ListDirectory, FourCellsToARowOn80Columns) {
    DiskMachine disk;
    fill_listing_fixture(disk);
    list_directory(disk.runtime);
    auto rows = disk.rows();
    // The first line end leaves row 1 empty; the hidden file is not listed.
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[1], "ALPHA   .TXT      BETA              DOS         <DIR> GAMMA   .C");
    EXPECT_EQ(rows[2], "README  .MD");
    EXPECT_EQ(rows[3], disk.free_line());
    EXPECT_EQ(rows[4], "");
    EXPECT_EQ(disk.runtime.console.cursor(), (platform::Position{5, 1}));
}

TEST(ListDirectory, TwoCellsToARowOn40Columns) {
    DiskMachine disk(40);
    fill_listing_fixture(disk);
    list_directory(disk.runtime);
    auto rows = disk.rows();
    EXPECT_EQ(rows[1], "ALPHA   .TXT      BETA");
    EXPECT_EQ(rows[2], "DOS         <DIR> GAMMA   .C");
    EXPECT_EQ(rows[3], "README  .MD");
    EXPECT_EQ(rows[4], disk.free_line());
}

TEST(ListDirectory, SubdirectoryShowsDotEntriesFirst) {
    DiskMachine disk;
    disk.make_directory("SUB/INNER");
    disk.c.write_file("SUB/NOTE", "n");
    change_directory(disk.runtime, "sub");
    list_directory(disk.runtime);
    auto rows = disk.rows();
    EXPECT_EQ(rows[1], "        .   <DIR>         .   <DIR> INNER       <DIR> NOTE");
    EXPECT_EQ(rows[2], disk.free_line());
}

TEST(ListDirectory, FourthCellEndsAtColumn72AndAFifthStartsARow) {
    DiskMachine disk;
    for (const char* name : {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9"}) {
        disk.c.write_file(name, "");
    }
    // Cursor mid-row before the listing: its line end starts the cells at column 1.
    console_write_text(disk.runtime.console, "files");
    list_directory(disk.runtime);
    auto rows = disk.rows();
    std::string cells;
    for (const char* name : {"A1", "A2", "A3", "A4"}) {
        cells += std::string(name) + std::string(16, ' ');
    }
    cells.erase(cells.find_last_not_of(' ') + 1);
    EXPECT_EQ(rows[0], "files");
    EXPECT_EQ(rows[1], cells);
    EXPECT_EQ(rows[3], "A9");
    EXPECT_EQ(rows[4], disk.free_line());
}

TEST(ListDirectory, EmptyRootIsError53AfterTheFirstLineEnd) {
    DiskMachine disk;
    console_write_text(disk.runtime.console, "x");
    EXPECT_EQ(raised([&] { list_directory(disk.runtime); }), 53);
    EXPECT_EQ(disk.runtime.console.cursor(), (platform::Position{2, 1}));
    for (const std::string& row : disk.rows()) {
        EXPECT_EQ(row.find("Bytes free"), std::string::npos);
    }
}

TEST(ListDirectory, HostNamesNoDosNameCanHoldShowAsDistinctAliases) {
    DiskMachine disk;
    disk.c.write_file("a long host name.text", "1");
    disk.c.write_file("twin.txt", "2");
    disk.c.write_file("TWIN.TXT", "3");
    disk.c.write_file("odd\x01name", "4");
    list_directory(disk.runtime);
    auto rows = disk.rows();
    std::vector<std::string> cells;
    for (std::size_t start = 0; start + 1 < rows[1].size(); start += 18) {
        cells.push_back(rows[1].substr(start, 18));
    }
    ASSERT_EQ(cells.size(), 4U);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(cells[i]);
        for (char ch : cells[i]) {
            EXPECT_FALSE(ch >= 'a' && ch <= 'z');
            EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
        }
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(cells[i].substr(0, 12), cells[j].substr(0, 12));
        }
    }
    EXPECT_EQ(rows[2], disk.free_line());
}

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
    EXPECT_EQ(disk.c.read_file("THIRD.TXT"), third);
    EXPECT_EQ(disk.c.read_file("LAST.TXT"), last);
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

// ---- rename_file ----------------------------------------------------------------------------

TEST(RenameFile, RenamesAndMovesWithinTheDrive) {
    DiskMachine disk;
    disk.c.write_file("old.txt", "content");
    disk.make_directory("SUB");
    rename_file(disk.runtime, "old.txt", "new.txt");
    EXPECT_FALSE(disk.c.exists("old.txt"));
    EXPECT_EQ(disk.c.read_file("NEW.TXT"), "content");
    rename_file(disk.runtime, "new.txt", "sub\\moved.txt");
    EXPECT_EQ(disk.c.read_file("SUB/MOVED.TXT"), "content");
    // Hidden files count as files.
    disk.c.write_file(".secret", "s");
    platform::FindState search;
    auto hidden = disk.dos.find_first("*.*", platform::DosAttribute::hidden, search);
    ASSERT_TRUE(hidden.ok());
    ASSERT_TRUE(hidden->attribute.is_hidden());
    rename_file(disk.runtime, hidden->name, "shown");
    EXPECT_FALSE(disk.c.exists(".secret"));
    EXPECT_EQ(disk.c.read_file("SHOWN"), "s");
}

TEST(RenameFile, Errors) {
    const std::string long_name(128, 'a');
    const std::string longest_name = "x\\" + std::string(125, 'a');
    struct Case {
        std::string old_name;
        std::string new_name;
        int error;
    };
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
        EXPECT_EQ(disk.c.read_file("a.txt"), "a");
        EXPECT_EQ(disk.c.read_file("exists.txt"), "e");
    }
}

// ---- change_directory and current_directory -------------------------------------------------

TEST(ChangeDirectory, MovesBelowTheRootAndBack) {
    DiskMachine disk;
    disk.make_directory("SUB/INNER");
    EXPECT_EQ(current_directory(disk.runtime, ""), "C:\\");
    change_directory(disk.runtime, "sub");
    EXPECT_EQ(current_directory(disk.runtime, ""), "C:\\SUB");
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
    EXPECT_EQ(current_directory(disk.runtime, ""), "C:\\");
    EXPECT_EQ(current_directory(disk.runtime, "d"), "D:\\WORK");
    EXPECT_EQ(current_directory(disk.runtime, "D:"), "D:\\WORK");
}

TEST(ChangeDirectory, Errors) {
    struct Case {
        const char* path;
        int error;
    };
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
    EXPECT_EQ(file_attribute(disk.runtime, "plain.txt"), 32);
    EXPECT_EQ(file_attribute(disk.runtime, "locked.txt"), 33);
    EXPECT_EQ(file_attribute(disk.runtime, "dir"), 16);
    platform::FindState search;
    auto hidden = disk.dos.find_first("*.*", platform::DosAttribute::hidden, search);
    ASSERT_TRUE(hidden.ok());
    EXPECT_EQ(file_attribute(disk.runtime, hidden->name), 34);
}

TEST(FileAttribute, Errors) {
    struct Case {
        const char* name;
        int error;
    };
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
