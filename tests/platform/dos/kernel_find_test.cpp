// The kernel's searches on every kind of drive: "." and "..", the attribute mask, the errors
// of a search, searches that interleave, and the listing of names.
#include "support/kernel_fixture.hpp"

namespace ondrel::testing {
namespace {

using platform::DosAttribute;
using platform::DosError;
using platform::DosResult;
using platform::FindEntry;
using platform::FindState;
using Names = std::vector<std::string>;

constexpr std::uint8_t all_entries =
    DosAttribute::hidden | DosAttribute::system | DosAttribute::directory;

TEST_P(KernelRules, DotEntriesComeFirstInSubdirectoriesOnly) {
    drive().make_directory("SUB");
    put_file("SUB\\A.TXT", "a");
    put_file("B.TXT", "b");
    EXPECT_EQ(names("SUB\\*.*"), (Names{".", "..", "A.TXT"}));
    EXPECT_EQ(names("SUB\\*.*", 0), (Names{"A.TXT"}));  // not without the directory bit
    EXPECT_EQ(names("SUB\\?"), (Names{"."}));
    EXPECT_EQ(name_set("*.*"), (Names{"B.TXT", "SUB"}));  // none at the root
    FindState search;
    platform::DosResult<FindEntry> dot =
        dos().find_first("SUB\\*.*", DosAttribute::directory, search);
    ASSERT_TRUE(dot);
    EXPECT_TRUE(dot->attribute.is_directory());
}

TEST_P(KernelRules, HiddenSystemAndDirectoryEntriesComeOnlyWhenAskedFor) {
    drive().make_directory("SUB");
    put_file("PLAIN.TXT", "p");
    put_file("HID.TXT", "h", DosAttribute::hidden);
    put_file("SYS.TXT", "s", DosAttribute::system);
    EXPECT_EQ(name_set("*.*", 0), (Names{"PLAIN.TXT"}));
    EXPECT_EQ(name_set("*.*", DosAttribute::hidden), (Names{"HID.TXT", "PLAIN.TXT"}));
    EXPECT_EQ(name_set("*.*", DosAttribute::system), (Names{"PLAIN.TXT", "SYS.TXT"}));
    EXPECT_EQ(name_set("*.*", DosAttribute::directory), (Names{"PLAIN.TXT", "SUB"}));
    EXPECT_EQ(names("HID.TXT", 0), Names{});
    EXPECT_EQ(names("HID.TXT", DosAttribute::hidden), (Names{"HID.TXT"}));
    EXPECT_EQ(names("SUB", 0), Names{});
    EXPECT_EQ(names("SUB"), (Names{"SUB"}));
    EXPECT_EQ(dos().get_attribute("HID.TXT")->raw(), DosAttribute::hidden | DosAttribute::archive);
    EXPECT_EQ(dos().get_attribute("SUB")->raw(), DosAttribute::directory);
}

TEST_P(KernelRules, TheAttributeQueryAnswersWithDosErrors) {
    put_file("A.TXT", "a");
    EXPECT_EQ(dos().get_attribute("MISSING.TXT").error(), DosError::file_not_found);
    EXPECT_EQ(dos().get_attribute("NODIR\\A.TXT").error(), DosError::path_not_found);
    EXPECT_EQ(dos().get_attribute("NUL")->raw(), DosAttribute::device);
}

TEST_P(KernelRules, SearchesGoOnEachFromWhereItWas) {
    put_file("A.TXT", "a");
    put_file("B.TXT", "bb");
    put_file("C.DOC", "ccc");
    FindState texts;
    FindState all;
    EXPECT_EQ(dos().find_first("*.TXT", 0, texts)->name, "A.TXT");
    EXPECT_EQ(dos().find_first("*.*", 0, all)->name, "A.TXT");
    EXPECT_EQ(dos().find_next(all)->name, "B.TXT");
    const platform::DosResult<FindEntry> second = dos().find_next(texts);
    EXPECT_EQ(second->name, "B.TXT");
    EXPECT_EQ(second->size, 2U);
    EXPECT_EQ(dos().find_next(texts).error(), DosError::no_more_files);
    EXPECT_EQ(dos().find_next(all)->name, "C.DOC");
    EXPECT_EQ(dos().find_next(all).error(), DosError::no_more_files);
}

TEST_P(KernelRules, AListingOfNamesHasWhatASearchFindsInItsOrder) {
    // Made in name order, so that the drive's order is the same on every kind.
    drive().make_directory("SUB");
    put_file("SUB\\A.TXT", "a");
    put_file("SUB\\B.TXT", "b");
    put_file("SUB\\H.TXT", "h", DosAttribute::hidden);
    drive().make_directory("SUB\\INNER");
    const std::uint8_t mask = DosAttribute::directory;
    std::vector<std::pair<std::string, bool>> listed;
    ASSERT_TRUE(dos().list_names("SUB\\*.*", mask, [&](std::string_view name, bool directory) {
        listed.emplace_back(name, directory);
    }));
    std::vector<std::pair<std::string, bool>> searched;
    FindState search;
    for (platform::DosResult<FindEntry> entry = dos().find_first("SUB\\*.*", mask, search); entry;
         entry = dos().find_next(search)) {
        searched.emplace_back(entry->name, entry->attribute.is_directory());
    }
    EXPECT_EQ(listed, searched);
    // "." and ".." first, then the entries in the drive's own order.
    ASSERT_EQ(listed.size(), 5U);
    std::sort(listed.begin() + 2, listed.end());
    EXPECT_EQ(listed,
              (std::vector<std::pair<std::string, bool>>{
                  {".", true}, {"..", true}, {"A.TXT", false}, {"B.TXT", false}, {"INNER", true}}));
}

TEST_P(KernelRules, FindAnswersWithDosErrors) {
    drive().make_directory("SUB");
    put_file("A.TXT", "");
    put_file("SUB\\X.DAT", "");
    const struct {
        const char* pattern;
        std::uint8_t mask;
        DosError error;
    } cases[] = {
        {"*.doc", 0, DosError::no_more_files},
        {"nodir\\*.*", 0, DosError::path_not_found},
        {"a.txt\\*.*", 0, DosError::path_not_found},
        {"q:*.*", 0, DosError::invalid_drive},
        {"c:\\", all_entries, DosError::no_more_files},
        {"sub", 0, DosError::no_more_files},  // a directory without the directory bit
        {"*.*", DosAttribute::volume, DosError::no_more_files},
        {"a.b.c", 0, DosError::path_not_found},
        {"..\\*.*", 0, DosError::path_not_found},
        {"te a.txt", 0, DosError::no_more_files},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pattern);
        FindState state;
        EXPECT_EQ(dos().find_first(test.pattern, test.mask, state).error(), test.error);
        EXPECT_EQ(dos().find_next(state).error(), DosError::no_more_files);
        EXPECT_EQ(dos().list_names(test.pattern, test.mask, [](std::string_view, bool) {}).error(),
                  test.error);
    }
    FindState state;
    ASSERT_TRUE(dos().find_first("a.txt", 0, state));
    EXPECT_EQ(dos().find_next(state).error(), DosError::no_more_files);
    EXPECT_EQ(dos().find_next(state).error(), DosError::no_more_files);
    // A device name is found, as a device.
    DosResult<FindEntry> device = dos().find_first("sub\\nul.txt", 0, state);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->name, "NUL");
    EXPECT_EQ(device->attribute.raw(), DosAttribute::device);
}

ONDREL_KERNEL_RULES_ON_EVERY_DRIVE_KIND(Searches);

}  // namespace
}  // namespace ondrel::testing
