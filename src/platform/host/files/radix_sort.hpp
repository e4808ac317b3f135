// One stable sort for the listing's keys: the DOS-name keys of its slots and the eight-byte
// chunks of host names. A counting sort on each byte of the key in turn, the least significant
// first; a byte every key has alike (the blanks that pad short names, a shared extension, the
// shared beginning of "quarterly report N") costs one count and no moves. A comparing sort
// mispredicts on every other comparison of keys that begin alike, and these mostly do.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ondrel::platform {

// A key of 128 bits, for items whose key is longer than 64.
__extension__ typedef unsigned __int128 WideKey;  // NOLINT(modernize-use-using): -Wpedantic

// Below this many items a comparing sort is as quick and touches no second buffer.
constexpr std::size_t fewest_for_radix_sort = 64;

// Puts [first, last) in the order of their keys, keeping items with one key in the order they
// came: key_of(item) is an unsigned number (64 or 128 bits) that compares as the items should.
// spare is room the sort may use (grown to the number of items when needed).
template <typename Item, typename KeyOf>
void radix_sort(Item* first, Item* last, std::vector<Item>& spare, KeyOf key_of) {
    using Key = decltype(key_of(*first));
    constexpr std::size_t digits = sizeof(Key);
    const auto count = static_cast<std::size_t>(last - first);
    if (count < fewest_for_radix_sort) {
        std::stable_sort(first, last,
                         [&key_of](const Item& a, const Item& b) { return key_of(a) < key_of(b); });
        return;
    }
    auto byte_of = [](Key key, std::size_t digit) {
        return static_cast<std::size_t>(key >> (8 * digit)) & 0xFFU;
    };
    // The bytes in which some keys differ: where every key has a one, or every key a zero,
    // the bits of all of them ANDed and ORed agree.
    Key all_ones = ~Key{0};
    Key any_ones = 0;
    for (const Item* item = first; item != last; ++item) {
        const Key key = key_of(*item);
        all_ones &= key;
        any_ones |= key;
    }
    const Key differing = all_ones ^ any_ones;
    if (differing == 0) {
        return;  // one key for all
    }
    std::array<std::array<std::uint32_t, 256>, digits> tally{};
    for (const Item* item = first; item != last; ++item) {
        const Key key = key_of(*item);
        for (std::size_t digit = 0; digit < digits; ++digit) {
            ++tally[digit][byte_of(key, digit)];
        }
    }
    if (spare.size() < count) {
        spare.resize(count);
    }
    Item* from = first;
    Item* to = spare.data();
    for (std::size_t digit = 0; digit < digits; ++digit) {
        if (byte_of(differing, digit) == 0) {
            continue;  // every key has this byte alike
        }
        std::array<std::uint32_t, 256>& buckets = tally[digit];
        std::uint32_t start = 0;
        for (std::uint32_t& bucket : buckets) {
            const std::uint32_t size = bucket;
            bucket = start;
            start += size;
        }
        for (const Item* item = from; item != from + count; ++item) {
            to[buckets[byte_of(key_of(*item), digit)]++] = *item;
        }
        std::swap(from, to);
    }
    if (from != first) {
        std::copy(from, from + count, first);
    }
}

}  // namespace ondrel::platform
