// The directory listing on the real DOS file services over a temporary drive C:: its layout
// on 80 and 40 columns, the dot entries of a subdirectory, the error of an empty root, and the
// aliases of host names no DOS name can hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/disk_services.hpp"
#include "support/disk_machine.hpp"
#include "support/test_machine.hpp"

namespace ondrel::runtime {
namespace {

using testing::DiskMachine;
using testing::raised;

// ---- list_directory -------------------------------------------------------------------------

void fill_listing_fixture(DiskMachine& disk) {
    // Host names in mixed case; the listing is expected to show them in capitals.
    disk.c.write_file("alpha.txt", "a");
    disk.c.write_file("BETA", "b");
    // A directory among the files, to get a cell with the <DIR> mark.
    disk.make_directory("DOS");
    disk.c.write_file("gamma.c", "");
    disk.c.write_file("README.MD", "r");
    disk.c.write_file(".profile", "hidden by its dot");
}

// A cell is 18 characters wide: 8 for the name, 4 for the dot and extension, and 6 for the <DIR>
// mark or blanks. Four cells take 72 columns and a fifth would need 90, so README starts a second
// row.
TEST(ListDirectory, FourCellsToARowOn80Columns) {
    DiskMachine disk;
    fill_listing_fixture(disk);
    list_directory(disk.runtime);
    auto rows = disk.rows();
    // The first line end leaves row 1 empty; the hidden file is not listed.
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[1], "ALPHA   .TXT      BETA              DOS         <DIR> GAMMA   .C");
    EXPECT_EQ(rows[2], "README  .MD");
    // The expected text comes from the fixture, as the amount of free space depends on the
    // machine. The line has a row to itself and is ended, so the cursor finishes on row 5, index 4
    // here.
    EXPECT_EQ(rows[3], disk.free_line());
    EXPECT_EQ(rows[4], "");
    EXPECT_EQ(disk.runtime.console.cursor(), (platform::Position{5, 1}));
}

// Two cells take 36 of the 40 columns and a third would need 54, so the same five entries spread
// over three rows.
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
    // Both dot entries look alike: eight blanks for the name, one dot, a blank extension and the
    // <DIR> mark. With INNER and NOTE they fill the four cells of the row.
    EXPECT_EQ(rows[1], "        .   <DIR>         .   <DIR> INNER       <DIR> NOTE");
    EXPECT_EQ(rows[2], disk.free_line());
}

// Nine files make rows of four, four and one, so A9 stands alone on the third row of cells.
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
        // Two characters of name and 16 blanks make up one 18-character cell.
        cells += std::string(name) + std::string(16, ' ');
    }
    // The rows read back have no trailing blanks, so the expected text must lose them too.
    cells.erase(cells.find_last_not_of(' ') + 1);
    EXPECT_EQ(rows[0], "files");
    EXPECT_EQ(rows[1], cells);
    EXPECT_EQ(rows[3], "A9");
    EXPECT_EQ(rows[4], disk.free_line());
}

// The line end comes before the search, so the cursor has already moved to row 2 when the error is
// raised. No free-space line may appear after a failed search.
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
    // Cuts the row into its 18-character cells. The last one may be shorter because trailing
    // blanks are gone, and substr simply stops at the end of the row.
    for (std::size_t start = 0; start + 1 < rows[1].size(); start += 18) {
        cells.push_back(rows[1].substr(start, 18));
    }
    // Every file must have a cell before the names are compared; a missing one would otherwise go
    // unnoticed.
    ASSERT_EQ(cells.size(), 4U);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(cells[i]);
        for (char ch : cells[i]) {
            EXPECT_FALSE(ch >= 'a' && ch <= 'z');
            // Without the cast, codes above 0x7F would be negative where char is signed and would
            // fail the comparison.
            EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
        }
        // Compares each pair once, on the 12 characters of name and extension only. "twin.txt" and
        // "TWIN.TXT" would be the same in capitals, so at least one of them needs a different
        // alias.
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(cells[i].substr(0, 12), cells[j].substr(0, 12));
        }
    }
    EXPECT_EQ(rows[2], disk.free_line());
}

}  // namespace
}  // namespace ondrel::runtime
