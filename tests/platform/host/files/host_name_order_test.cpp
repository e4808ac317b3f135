// Entries in host-name order: byte by byte, a name before the longer names it begins, bytes
// above 7Fh after every ASCII one, names alike for 8 or 16 bytes told apart after them, every
// entry there once; checked on a table and against std::stable_sort on random names that share
// long beginnings.
#include "platform/host/files/host_name_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace ondrel::platform {
namespace {

void expect_ordered_as_stable_sort(const std::vector<std::string>& names) {
    ListingEntries entries;
    for (const std::string& name : names) {
        entries.add(name, false, false);
    }
    std::vector<std::uint32_t> sorted(names.size());
    std::iota(sorted.begin(), sorted.end(), 0U);
    std::vector<std::uint32_t> expected = sorted;
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::string_view(names[a]) < std::string_view(names[b]);
    });
    sort_by_host_name(sorted, entries);
    std::vector<std::string> got;
    std::vector<std::string> wanted;
    for (std::size_t i = 0; i < names.size(); ++i) {
        got.push_back(names[sorted[i]]);
        wanted.push_back(names[expected[i]]);
    }
    EXPECT_EQ(got, wanted);
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);  // each entry once
}

TEST(HostNameOrder, NamesSortByteByByte) {
    std::vector<std::string> many;
    many.reserve(300);
    for (int i = 0; i < 300; ++i) {
        many.push_back("quarterly report " + std::to_string((i * 7919) % 1000) + ".markdown");
    }
    const struct {
        const char* what;
        std::vector<std::string> names;
    } cases[] = {
        {.what = "none", .names = {}},
        {.what = "prefixes first", .names = {"abcdefghij", "abcdefgh", "abc", "abcdefghi", "a"}},
        {.what = "case and code page bytes",
         .names = {"readme.txt", "README.TXT", "ReadMe.txt", "r\xC3\xA9sum\xC3\xA9", "resume"}},
        {.what = "alike for sixteen bytes",
         .names = {"0123456789abcdefB", "0123456789abcdefA", "0123456789abcdef",
                   "0123456789abcdeg"}},
        {.what = "one name twice", .names = {"twin", "other", "twin", "twin"}},
        {.what = "hundreds that begin alike", .names = many},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        expect_ordered_as_stable_sort(test.names);
    }
}

TEST(HostNameOrder, RandomNamesSortAsStableSortDoes) {
    std::mt19937 random(42);
    const std::vector<std::string> beginnings = {"", "quarterly report ", "F00",
                                                 "a long shared beginning of names "};
    std::uniform_int_distribution<std::size_t> beginning(0, beginnings.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 20);
    std::uniform_int_distribution<int> byte(0, 5);
    std::vector<std::string> names;
    for (int i = 0; i < 30000; ++i) {
        std::string name = beginnings[beginning(random)];
        for (std::size_t k = length(random); k > 0; --k) {
            const int b = byte(random);
            name.push_back(b == 5 ? '\xC3' : static_cast<char>('a' + b));
        }
        names.push_back(name.empty() ? "x" : name);
    }
    expect_ordered_as_stable_sort(names);
}

}  // namespace
}  // namespace ondrel::platform
