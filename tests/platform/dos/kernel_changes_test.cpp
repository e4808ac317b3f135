// The kernel's deletes and renames on every kind of drive: one name, by pattern (plain files
// only, the first refusal ending the run), and renames that never replace, nor move a
// directory, nor take the one that holds the current directory.
#include "support/kernel_fixture.hpp"

namespace ondrel::testing {
namespace {

using platform::DosAttribute;
using platform::DosError;
using Names = std::vector<std::string>;

TEST_P(KernelRules, DeleteAnswersWithDosErrors) {
    drive().make_directory("SUB");
    put_file("A.TXT", "a");
    const struct {
        const char* path;
        DosError error;
    } cases[] = {
        {"SUB", DosError::access_denied},          {"*.TXT", DosError::path_not_found},
        {"MISSING.TXT", DosError::file_not_found}, {"NODIR\\A.TXT", DosError::path_not_found},
        {"NUL", DosError::access_denied},          {"C:\\", DosError::path_not_found},
        {"Q:A.TXT", DosError::invalid_drive},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(dos().remove(test.path).error(), test.error);
    }
    ASSERT_TRUE(dos().remove("a.txt"));
    EXPECT_EQ(name_set("*.*"), (Names{"SUB"}));
}

TEST_P(KernelRules, DeleteByPatternTakesPlainFilesInOrderAndStopsAtTheFirstRefusal) {
    drive().make_directory("DIR.TXT");
    put_file("A.TXT", "a");
    put_file("B.TXT", "b", DosAttribute::read_only);
    put_file("C.TXT", "c");
    put_file("H.TXT", "h", DosAttribute::hidden);
    put_file("S.TXT", "s", DosAttribute::system);
    put_file("KEEP.DOC", "k");
    EXPECT_EQ(dos().remove_matching("*.TXT").error(), DosError::access_denied);
    EXPECT_EQ(name_set("*.*"), (Names{"B.TXT", "C.TXT", "DIR.TXT", "H.TXT", "KEEP.DOC", "S.TXT"}));
    ASSERT_TRUE(dos().remove_matching("C*.TXT"));
    EXPECT_EQ(name_set("*.*"), (Names{"B.TXT", "DIR.TXT", "H.TXT", "KEEP.DOC", "S.TXT"}));
}

TEST_P(KernelRules, DeleteByPatternOfNoPlainFileAnswersAsASearch) {
    drive().make_directory("SUB");
    put_file("H.TXT", "h", DosAttribute::hidden);
    EXPECT_EQ(dos().remove_matching("*.TXT").error(), DosError::no_more_files);
    EXPECT_EQ(dos().remove_matching("SUB").error(), DosError::no_more_files);
    EXPECT_EQ(dos().remove_matching("*.DOC").error(), DosError::no_more_files);
    EXPECT_EQ(dos().remove_matching("NODIR\\*.*").error(), DosError::path_not_found);
    EXPECT_EQ(dos().remove_matching("NUL").error(), DosError::access_denied);
    EXPECT_EQ(name_set("*.*"), (Names{"H.TXT", "SUB"}));
    put_file("ONE.TXT", "1");
    ASSERT_TRUE(dos().remove_matching("ONE.TXT"));
    EXPECT_EQ(name_set("*.*"), (Names{"H.TXT", "SUB"}));
}

TEST_P(KernelRules, RenameNeverReplacesNorMovesADirectory) {
    drive().make_directory("SUB");
    drive().make_directory("OTHER");
    put_file("A.TXT", "a");
    put_file("B.TXT", "b");
    const struct {
        const char* from;
        const char* to;
        DosError error;
    } cases[] = {
        {"A.TXT", "B.TXT", DosError::access_denied},  // never replaces
        {"A.TXT", "SUB", DosError::access_denied},
        {"SUB", "OTHER\\SUB", DosError::access_denied},  // a directory does not move
        {"A.TXT", " C.TXT", DosError::access_denied},    // no entry with a blank in front
        {"*.TXT", "C.TXT", DosError::path_not_found},
        {"A.TXT", "*.DOC", DosError::path_not_found},
        {"MISSING.TXT", "C.TXT", DosError::file_not_found},
        {"A.TXT", "NODIR\\C.TXT", DosError::path_not_found},
        {"A.TXT", "Q:C.TXT", DosError::invalid_drive},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.from) + " -> " + test.to);
        EXPECT_EQ(dos().rename(test.from, test.to).error(), test.error);
    }
    ASSERT_TRUE(dos().rename("A.TXT", "SUB\\MOVED.TXT"));  // a file may move
    ASSERT_TRUE(dos().rename("SUB", "RENAMED"));           // a directory may take a new name
    EXPECT_EQ(contents("RENAMED\\MOVED.TXT"), "a");
    EXPECT_EQ(name_set("*.*"), (Names{"B.TXT", "OTHER", "RENAMED"}));
}

TEST_P(KernelRules, TheDirectoryHoldingTheCurrentOneKeepsItsName) {
    drive().make_directory("SUB");
    drive().make_directory("SUB\\INNER");
    ASSERT_TRUE(dos().change_directory("SUB\\INNER"));
    EXPECT_EQ(dos().rename("\\SUB", "\\NEW").error(), DosError::remove_current_directory);
    EXPECT_EQ(dos().rename("..\\INNER", "..\\NEW").error(), DosError::remove_current_directory);
    ASSERT_TRUE(dos().change_directory("\\"));
    ASSERT_TRUE(dos().rename("SUB", "NEW"));
    EXPECT_EQ(names("NEW\\*.*", DosAttribute::directory), (Names{".", "..", "INNER"}));
}

ONDREL_KERNEL_RULES_ON_EVERY_DRIVE_KIND(Changes);

}  // namespace
}  // namespace ondrel::testing
