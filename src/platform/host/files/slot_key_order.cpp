// The entries of a fresh read put in key order.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/host/files/dos_directory.hpp"
#include "platform/host/files/radix_sort.hpp"

namespace ondrel::platform {

namespace {

// Twelve bytes: the first eight bytes of the form as two halves, and the entry. A million of
// them and the sort's spare room take 24 MB (with a mapping of their own, given back at once).
struct HeadKey {
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    std::uint32_t entry = 0;
};

}  // namespace

// By the form's first eight bytes, then the few entries that share them by the last three.
// The sort is stable and the keys go in by entry, so of two with one form the first comes
// first.
std::vector<std::uint32_t> DirectoryListing::key_order(const ListingEntries& entries) {
    std::vector<HeadKey> keys;
    keys.reserve(entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        if (!entries.dos_name(i).empty()) {  // else no alias was left (ten million similar)
            const std::uint64_t head = key_of(entries.dos_name(i)).head;
            keys.push_back(
                {static_cast<std::uint32_t>(head >> 32), static_cast<std::uint32_t>(head), i});
        }
    }
    {
        std::vector<HeadKey> spare;
        radix_sort(keys.data(), keys.data() + keys.size(), spare,
                   [](const HeadKey& key) { return (std::uint64_t{key.high} << 32) | key.low; });
    }
    std::vector<std::uint32_t> order;
    order.reserve(keys.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> by_tail;  // tail, entry
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i + 1;
        while (j < keys.size() && keys[j].high == keys[i].high && keys[j].low == keys[i].low) {
            ++j;
        }
        if (j - i == 1) {
            order.push_back(keys[i].entry);
        } else {
            by_tail.clear();
            for (std::size_t k = i; k < j; ++k) {
                by_tail.emplace_back(key_of(entries.dos_name(keys[k].entry)).tail, keys[k].entry);
            }
            std::sort(by_tail.begin(), by_tail.end());
            for (std::size_t k = 0; k < by_tail.size(); ++k) {
                if (k == 0 || by_tail[k].first != by_tail[k - 1].first) {
                    order.push_back(by_tail[k].second);
                }
            }
        }
        i = j;
    }
    return order;
}

}  // namespace ondrel::platform
