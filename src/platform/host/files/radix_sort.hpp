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

// Below this many items a comparing sort is as quick and touches no second buffer.
constexpr std::size_t fewest_for_radix_sort = 64;

// Puts [first, last) in the order of their keys of `digits` bytes, keeping items with one key
// in the order they came. digit_of(item, d) is byte d of the item's key, 0 the least
// significant. spare is room the sort may use (grown to the number of items when needed).
template <std::size_t digits, typename Item, typename DigitOf>
void radix_sort(Item* first, Item* last, std::vector<Item>& spare, DigitOf digit_of) {
    static_assert(digits > 0);
    const auto count = static_cast<std::size_t>(last - first);
    if (count < fewest_for_radix_sort) {
        std::stable_sort(first, last, [&digit_of](const Item& a, const Item& b) {
            for (std::size_t digit = digits; digit-- > 0;) {
                const unsigned x = digit_of(a, digit);
                const unsigned y = digit_of(b, digit);
                if (x != y) {
                    return x < y;
                }
            }
            return false;
        });
        return;
    }
    std::array<std::array<std::uint32_t, 256>, digits> tally{};
    for (const Item* item = first; item != last; ++item) {
        for (std::size_t digit = 0; digit < digits; ++digit) {
            ++tally[digit][digit_of(*item, digit) & 0xFFU];
        }
    }
    if (spare.size() < count) {
        spare.resize(count);
    }
    Item* from = first;
    Item* to = spare.data();
    for (std::size_t digit = 0; digit < digits; ++digit) {
        std::array<std::uint32_t, 256>& buckets = tally[digit];
        if (buckets[digit_of(*from, digit) & 0xFFU] == count) {
            continue;  // every key has this byte alike
        }
        std::uint32_t start = 0;
        for (std::uint32_t& bucket : buckets) {
            const std::uint32_t size = bucket;
            bucket = start;
            start += size;
        }
        for (const Item* item = from; item != from + count; ++item) {
            to[buckets[digit_of(*item, digit) & 0xFFU]++] = *item;
        }
        std::swap(from, to);
    }
    if (from != first) {
        std::copy(from, from + count, first);
    }
}

}  // namespace ondrel::platform
