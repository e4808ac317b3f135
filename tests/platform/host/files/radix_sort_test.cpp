// The listing's one sort: items come out in the order of their keys, items with one key in the
// order they came, whether the keys differ in every byte, in one byte only or in none, below
// and above the size where counting takes over; checked on tables and against std::stable_sort
// on random keys drawn from a few bytes (so that most bytes are shared, as in a listing).
#include "platform/host/files/radix_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace ondrel::platform {
namespace {

// An eleven-byte key (as a slot's) and the item's place before the sort.
struct Item {
    std::array<std::uint8_t, 11> key{};  // key[0] the most significant byte
    std::uint32_t place = 0;
};

// The key as a number.
WideKey key_number(const Item& item) {
    WideKey number = 0;
    for (std::uint8_t byte : item.key) {
        number = (number << 8) | byte;
    }
    return number;
}
bool key_less(const Item& a, const Item& b) {
    return a.key < b.key;
}

std::vector<std::uint32_t> places_of(const std::vector<Item>& items) {
    std::vector<std::uint32_t> places;
    places.reserve(items.size());
    for (const Item& item : items) {
        places.push_back(item.place);
    }
    return places;
}

void expect_sorted_as_stable_sort(std::vector<Item> items) {
    for (std::uint32_t i = 0; i < items.size(); ++i) {
        items[i].place = i;
    }
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(), key_less);
    std::vector<Item> spare;
    radix_sort(items.data(), items.data() + items.size(), spare, key_number);
    EXPECT_EQ(places_of(items), places_of(expected));
}

TEST(RadixSort, TablesOfKeysComeOutInKeyOrderAndStable) {
    const auto key = [](std::uint8_t first, std::uint8_t middle, std::uint8_t last) {
        std::array<std::uint8_t, 11> made{};
        made.fill(' ');
        made[0] = first;
        made[5] = middle;
        made[10] = last;
        return made;
    };
    const struct {
        const char* what;
        std::vector<std::array<std::uint8_t, 11>> keys;
    } cases[] = {
        {.what = "none", .keys = {}},
        {.what = "one", .keys = {key('A', 'B', 'C')}},
        {.what = "all alike", .keys = std::vector(200, key('F', ' ', 'T'))},
        {.what = "reversed in the last byte only",
         .keys =
             [&] {
                 std::vector<std::array<std::uint8_t, 11>> keys;
                 for (int i = 199; i >= 0; --i) {
                     keys.push_back(key('F', 'X', static_cast<std::uint8_t>(i)));
                 }
                 return keys;
             }()},
        {.what = "the first byte outweighs the rest",
         .keys =
             [&] {
                 std::vector<std::array<std::uint8_t, 11>> keys;
                 keys.reserve(300);
                 for (int i = 0; i < 300; ++i) {
                     keys.push_back(key(static_cast<std::uint8_t>(255 - i % 3),
                                        static_cast<std::uint8_t>(i % 7),
                                        static_cast<std::uint8_t>(i)));
                 }
                 return keys;
             }()},
        {.what = "bytes above 7Fh after the others",
         .keys = std::vector{key(0x90, 0, 0), key('Z', 0, 0), key(0xFF, 0, 0), key(0x80, 1, 1)}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::vector<Item> items;
        for (const auto& k : test.keys) {
            items.push_back(Item{k, 0});
        }
        expect_sorted_as_stable_sort(items);
    }
}

TEST(RadixSort, RandomKeysSortAsStableSortDoes) {
    std::mt19937 random(20270103);
    for (const std::size_t count : {2, 63, 64, 65, 257, 5000, 40000}) {
        for (const int alphabet : {2, 5, 256}) {
            SCOPED_TRACE(std::to_string(count) + " keys of " + std::to_string(alphabet));
            std::uniform_int_distribution<int> byte(0, alphabet - 1);
            std::uniform_int_distribution<int> varied(0, 10);
            std::vector<Item> items(count);
            const std::size_t varying = static_cast<std::size_t>(varied(random));
            for (Item& item : items) {
                item.key.fill('.');
                for (std::size_t b = 0; b < item.key.size(); ++b) {
                    if (b == varying || byte(random) % 2 == 0) {
                        item.key[b] = static_cast<std::uint8_t>(0x41 + byte(random) % 256);
                    }
                }
            }
            expect_sorted_as_stable_sort(items);
        }
    }
}

}  // namespace
}  // namespace ondrel::platform
