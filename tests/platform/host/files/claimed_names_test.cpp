// The table of taken DOS names: a name is taken once and refused to every other entry that
// asks for it, through every growth of the table and whatever room was reserved; checked on a
// table of names that hash alike at their start and against std::set on random names.
#include "platform/host/files/claimed_names.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace ondrel::platform {
namespace {

// Each name asked for by a new entry; the answers as std::set gives them.
void expect_taken_as_a_set_takes(const std::vector<std::string>& names, std::size_t reserved) {
    ListingEntries entries;
    ClaimedNames claimed(entries);
    claimed.reserve(reserved);
    std::set<std::string> taken;
    for (const std::string& name : names) {
        const std::uint32_t i = entries.add("host", false, false);
        entries.set_dos_name(i, name);
        ASSERT_EQ(claimed.insert(i), taken.insert(name).second) << name;
    }
    EXPECT_EQ(claimed.size(), taken.size());
}

TEST(ClaimedNames, ANameIsTakenOnce) {
    const struct {
        const char* what;
        std::vector<std::string> names;
        std::size_t reserved;
    } cases[] = {
        {.what = "distinct",
         .names = {"A", "B", "README.TXT", "README.TX", "README~1.TXT"},
         .reserved = 0},
        {.what = "again at once", .names = {"X.TXT", "X.TXT", "X.TXT"}, .reserved = 0},
        {.what = "names alike in the first eight bytes",
         .names = {"ABCDEFGH.TXT", "ABCDEFGH.TX", "ABCDEFGH", "ABCDEFGH.TXT", "ABCDEFGH.T"},
         .reserved = 2},
        {.what = "twelve bytes, differing in the last",
         .names = {"QUARTE~1.MAR", "QUARTE~2.MAR", "QUARTE~1.MAS", "QUARTE~1.MAR"},
         .reserved = 100},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        expect_taken_as_a_set_takes(test.names, test.reserved);
    }
}

TEST(ClaimedNames, RandomNamesAcrossGrowthAreTakenAsASetTakesThem) {
    std::mt19937 random(1789);
    const std::string letters = "AB~1.";
    std::uniform_int_distribution<std::size_t> length(1, 12);
    std::uniform_int_distribution<std::size_t> letter(0, letters.size() - 1);
    for (const std::size_t reserved : {std::size_t{0}, std::size_t{50000}}) {
        std::vector<std::string> names;
        for (int i = 0; i < 60000; ++i) {
            std::string name(length(random), ' ');
            for (char& c : name) {
                c = letters[letter(random)];
            }
            names.push_back(name);
        }
        expect_taken_as_a_set_takes(names, reserved);
    }
}

}  // namespace
}  // namespace ondrel::platform
