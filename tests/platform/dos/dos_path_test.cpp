// DOS paths taken apart before any drive is asked: the drive letter, both separators, "." and
// ".." on the names themselves, and the checks of a last name to be changed.
#include "platform/dos/dos_path.hpp"

#include <gtest/gtest.h>

namespace ondrel::platform::dos {
namespace {

TEST(DosPath, PathsAreTakenApartAsDosReadsThem) {
    const DirectoryPath current{"WORK", "SUB"};
    const struct {
        const char* path;
        char letter;
        DirectoryPath directories;
        bool has_last;
        const char* last;
    } cases[] = {
        {"A.TXT", 'C', {"WORK", "SUB"}, true, "A.TXT"},
        {"\\A.TXT", 'C', {}, true, "A.TXT"},
        {"d:a.txt", 'D', {"WORK", "SUB"}, true, "A.TXT"},
        {"D:\\X\\", 'D', {"X"}, false, ""},
        {"..\\..\\B", 'C', {}, true, "B"},
        {"./in/../in//c.dat", 'C', {"WORK", "SUB", "IN"}, true, "C.DAT"},
        {"C:", 'C', {"WORK", "SUB"}, false, ""},
        {"longdirectoryname\\f", 'C', {"WORK", "SUB", "LONGDIRE"}, true, "F"},
        {"PRN:", 'C', {"WORK", "SUB"}, true, "PRN"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        DosResult<DosPath> parsed = parse_dos_path(test.path, 'C', current);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->letter, test.letter);
        EXPECT_EQ(parsed->directories, test.directories);
        EXPECT_EQ(parsed->has_last, test.has_last);
        if (test.has_last) {
            EXPECT_EQ(parsed->last.name, test.last);
        }
    }
}

TEST(DosPath, NothingClimbsAboveTheRootNorPassesForADirectory) {
    for (const char* path : {"", "\\..\\A", "..\\..\\..\\A", "A*\\B", "A|B\\C", "\\.."}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(parse_dos_path(path, 'C', {"WORK", "SUB"}).error(), DosError::path_not_found);
    }
}

TEST(DosPath, ALastNameToChangeIsOneEntryAndNoDevice) {
    const auto check = [](const char* path, bool is_device) {
        DosResult<DosPath> parsed = parse_dos_path(path, 'C', {});
        return names_one_entry(parsed->has_last, parsed->last, is_device).error();
    };
    EXPECT_EQ(check("A.TXT", false), DosError::none);
    EXPECT_EQ(check("*.TXT", false), DosError::path_not_found);
    EXPECT_EQ(check("SUB\\", false), DosError::path_not_found);
    EXPECT_EQ(check("A|B", false), DosError::file_not_found);
    EXPECT_EQ(check("NUL", true), DosError::access_denied);
    EXPECT_EQ(directory_text({"A", "B.C"}), "A\\B.C");
    EXPECT_EQ(directory_text({}), "");
}

}  // namespace
}  // namespace ondrel::platform::dos
