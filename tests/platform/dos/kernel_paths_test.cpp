// The kernel's paths on every kind of drive: DOS's reading of a path, ".." at a root, drive
// letters, device names in every directory, and the current directory of each drive.
#include "support/kernel_fixture.hpp"

namespace ondrel::testing {
namespace {

using platform::AccessMode;
using platform::DosAttribute;
using platform::DosDevice;
using platform::DosError;

// Drives whole path strings through the DOS calls and checks which file, device or error each one
// leads to. The tests lay out directories and files on drive(), then reach them through dos() or
// through helpers such as contents(), which turns a failure into text like "<error 3>" so that one
// table can hold both outcomes. Where a test changes the current directory, its later relative
// paths depend on that, so the order of the calls matters there.
TEST_P(KernelRules, PathsAreReadAsDosReadsThem) {
    drive().make_directory("SUB");
    put_file("SUB\\A.TXT", "a");
    const struct {
        const char* path;
        const char* contents;
    } cases[] = {
        {"SUB\\A.TXT", "a"},
        {"sub/a.txt", "a"},
        {"\\SUB//A.TXT", "a"},
        {"SUB\\.\\..\\SUB\\A.TXT", "a"},
        {"C:SUB\\A.TXT", "a"},
        {"c:\\sub\\a.txt", "a"},
        {"..\\A.TXT", "<error 3>"},  // ".." at the root
        {"SUB\\..\\..\\SUB\\A.TXT", "<error 3>"},
        {"Q:\\A.TXT", "<error 15>"},  // a letter that maps no drive
        {"", "<error 3>"},
        {"NODIR\\A.TXT", "<error 3>"},
        {"SUB\\A.TXT\\B", "<error 3>"},  // a file where a directory should be
        {"SUB\\", "<error 3>"},          // no file named
        {"SUB\\*.TXT", "<error 2>"},
        {"SUB\\MISSING.TXT", "<error 2>"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        // The code tells where the lookup stopped. Error 3 means the directory part failed or no
        // file was named; error 2 means the directory was found but the last component was not. A
        // wildcard gets error 2 here even though SUB\A.TXT would match it.
        EXPECT_EQ(contents(test.path), test.contents);
    }
}

TEST_P(KernelRules, DeviceNamesAreFoundInEveryExistingDirectory) {
    drive().make_directory("SUB");
    for (const char* path : {"NUL", "SUB\\NUL", "prn:", "C:\\SUB\\COM1"}) {
        SCOPED_TRACE(path);
        platform::DosResult<platform::Handle> handle = dos().open(path, AccessMode::write_only);
        ASSERT_TRUE(handle);
        EXPECT_TRUE(dos().write(*handle, bytes_of("x")));
        EXPECT_TRUE(dos().close(*handle));
    }
    // NUL was opened twice, in the root and in SUB, with one byte written each time.
    EXPECT_EQ(drive().devices.written[DosDevice::nul], "xx");
    EXPECT_EQ(drive().devices.written[DosDevice::lpt1], "x");  // PRN is LPT1
    EXPECT_EQ(drive().devices.written[DosDevice::com1], "x");
    // The directory is still looked up for a device name, so a missing one fails the open.
    EXPECT_EQ(dos().open("NODIR\\NUL", AccessMode::read_only).error(), DosError::path_not_found);
    platform::FindState search;
    platform::DosResult<platform::FindEntry> found = dos().find_first("SUB\\NUL", 0, search);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "NUL");
    EXPECT_EQ(found->attribute.raw(), DosAttribute::device);
    // A device is no file to delete or rename; creating one opens it.
    EXPECT_EQ(dos().remove("SUB\\NUL").error(), DosError::access_denied);
    EXPECT_EQ(dos().rename("NUL", "X.TXT").error(), DosError::access_denied);
    platform::DosResult<platform::Handle> created = dos().create("NUL", DosAttribute());
    ASSERT_TRUE(created);
    EXPECT_TRUE(dos().close(*created));
}

TEST_P(KernelRules, EachDriveKeepsItsCurrentDirectory) {
    drive().make_directory("SUB");
    put_file("SUB\\A.TXT", "a");
    EXPECT_EQ(dos().current_drive(), 2);
    ASSERT_TRUE(dos().change_directory("SUB"));
    EXPECT_EQ(*dos().current_directory(0), "SUB");
    // Here 0 means the current drive and letters count from 1, so 3 is C:, while current_drive()
    // counts from 0 and gives 2 for it.
    EXPECT_EQ(*dos().current_directory(3), "SUB");
    EXPECT_EQ(contents("A.TXT"), "a");
    EXPECT_EQ(dos().change_directory("A.TXT").error(), DosError::path_not_found);
    EXPECT_EQ(dos().change_directory("MISSING").error(), DosError::path_not_found);
    EXPECT_EQ(dos().change_directory("NUL").error(), DosError::path_not_found);
    EXPECT_EQ(dos().current_directory(5).error(), DosError::invalid_drive);
    // From SUB the first ".." reaches the root and the second fails. The whole change must be
    // refused: had it stopped at the root, the ".." below would fail too.
    EXPECT_EQ(dos().change_directory("..\\..").error(), DosError::path_not_found);
    ASSERT_TRUE(dos().change_directory(".."));
    EXPECT_EQ(*dos().current_directory(0), "");
}

TEST_P(KernelRules, TheCurrentDirectoryStaysWithinSixtyThreeCharacters) {
    std::string path;
    for (int level = 0; level < 8; ++level) {
        path += (level == 0 ? "" : "\\") + std::string("ABCDEFG") + std::to_string(level);
        // The eighth level is made as well, so the refusal below comes from the length and not
        // from a missing directory.
        drive().make_directory(path);
    }
    // Seven levels of 8 characters and their separators: 62 characters.
    for (int level = 0; level < 7; ++level) {
        ASSERT_TRUE(dos().change_directory("ABCDEFG" + std::to_string(level)));
    }
    EXPECT_EQ(dos().current_directory(0)->size(), 62U);
    // One more level would make 62 + 1 + 8 = 71 characters.
    EXPECT_EQ(dos().change_directory("ABCDEFG7").error(), DosError::path_not_found);
    EXPECT_EQ(dos().current_directory(0)->size(), 62U);
}

TEST_P(KernelRules, SlashSeparatesComponentsAsBackslashDoes) {
    drive().make_directory("SUB");
    drive().make_directory("SUB\\INNER");
    put_file("SUB\\INNER\\B.TXT", "b");
    put_file("SUB\\A.TXT", "a");
    EXPECT_EQ(name_set("sub/*.*"), (std::vector<std::string>{".", "..", "A.TXT", "INNER"}));
    EXPECT_EQ(names("/sub//inner/*.txt"), (std::vector<std::string>{"B.TXT"}));
    EXPECT_EQ(contents("c:/sub/inner/b.txt"), "b");
    ASSERT_TRUE(dos().rename("sub/a.txt", "sub\\c.txt"));
    ASSERT_TRUE(dos().remove("sub/c.txt"));
    EXPECT_EQ(names("sub/*.*"), (std::vector<std::string>{".", "..", "INNER"}));
    // A separator at the end is accepted for a directory, though the same ending fails when a file
    // is to be opened.
    ASSERT_TRUE(dos().change_directory("sub/inner/"));
    EXPECT_EQ(*dos().current_directory(0), "SUB\\INNER");
    EXPECT_EQ(contents("../inner/b.txt"), "b");
}

ONDREL_KERNEL_RULES_ON_EVERY_DRIVE_KIND(Paths);

}  // namespace
}  // namespace ondrel::testing
