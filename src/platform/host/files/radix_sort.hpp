// One sort for the listing's keys: the DOS-name keys of its slots and the eight-byte chunks of
// host names. A counting sort in place on the most significant byte of the key, then on the
// next within each run that shares it, and so on (the "American flag" sort): no second buffer,
// so a million keys take no more room sorted than read. A byte every key of a run has alike
// (the blanks that pad short names, a shared extension, the shared beginning of "quarterly
// report N") costs one count and no moves. A comparing sort mispredicts on every other
// comparison of keys that begin alike, and these mostly do.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace ondrel::platform {

// Below this many items a run is put in order by insertion, comparing what is left of the key.
constexpr std::size_t fewest_for_radix_sort = 32;

namespace detail {

// Whether a's key comes before b's, from byte `digit` down (the bytes above are alike).
template <typename Item, typename DigitOf>
bool key_before(const Item& a, const Item& b, std::size_t digit, const DigitOf& digit_of) {
    for (std::size_t d = digit + 1; d-- > 0;) {
        const unsigned x = digit_of(a, d);
        const unsigned y = digit_of(b, d);
        if (x != y) {
            return x < y;
        }
    }
    return false;
}

template <typename Item, typename DigitOf>
void insertion_sort(Item* first, Item* last, std::size_t digit, const DigitOf& digit_of) {
    for (Item* next = first + 1; next < last; ++next) {
        Item item = std::move(*next);
        Item* hole = next;
        for (; hole != first && key_before(item, *(hole - 1), digit, digit_of); --hole) {
            *hole = std::move(*(hole - 1));
        }
        *hole = std::move(item);
    }
}

// Sorts [first, last), whose keys are alike above byte `digit`, on bytes digit down to 0.
template <typename Item, typename DigitOf>
void radix_sort_from(Item* first, Item* last, std::size_t digit, const DigitOf& digit_of) {
    const auto count = static_cast<std::size_t>(last - first);
    if (count < fewest_for_radix_sort) {
        insertion_sort(first, last, digit, digit_of);
        return;
    }
    std::array<std::uint32_t, 256> tally{};
    for (;;) {
        tally.fill(0);
        for (const Item* item = first; item != last; ++item) {
            ++tally[digit_of(*item, digit) & 0xFFU];
        }
        if (tally[digit_of(*first, digit) & 0xFFU] != count) {
            break;
        }
        if (digit == 0) {
            return;  // every key alike
        }
        --digit;  // every key has this byte alike
    }
    // Each byte's run: from start[b] to end[b]; next[b] is where its next item goes.
    std::array<std::uint32_t, 256> end{};
    std::array<std::uint32_t, 256> next{};
    std::uint32_t at = 0;
    for (std::size_t b = 0; b < 256; ++b) {
        next[b] = at;
        at += tally[b];
        end[b] = at;
    }
    // Every item is swapped straight into its byte's run.
    for (std::size_t b = 0; b < 256; ++b) {
        while (next[b] < end[b]) {
            const unsigned into = digit_of(first[next[b]], digit) & 0xFFU;
            if (into == b) {
                ++next[b];
            } else {
                std::swap(first[next[b]], first[next[into]++]);
            }
        }
    }
    if (digit == 0) {
        return;
    }
    std::uint32_t start = 0;
    for (std::size_t b = 0; b < 256 && start < count; ++b) {
        if (end[b] - start > 1) {
            radix_sort_from(first + start, first + end[b], digit - 1, digit_of);
        }
        start = end[b];
    }
}

}  // namespace detail

// Puts [first, last) in the order of their keys of `digits` bytes; items with one key come out
// in no particular order (a caller that wants them in some order makes that part of the key).
// digit_of(item, d) is byte d of the item's key, 0 the least significant.
template <std::size_t digits, typename Item, typename DigitOf>
void radix_sort(Item* first, Item* last, DigitOf digit_of) {
    static_assert(digits > 0);
    if (last - first > 1) {
        detail::radix_sort_from(first, last, digits - 1, digit_of);
    }
}

}  // namespace ondrel::platform
