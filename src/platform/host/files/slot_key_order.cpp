// The slots of a listing put in key order as the read leaves them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/host/files/dos_directory.hpp"

namespace ondrel::platform {

namespace {

// Eleven bytes of key: the tail's three, then the head's eight, the least significant first.
constexpr std::size_t key_bytes = 11;
// Below this many slots the comparing sort is as quick and needs no second buffer.
constexpr std::size_t fewest_for_counting = 256;

unsigned key_byte(std::uint64_t head, std::uint32_t tail, std::size_t digit) {
    return digit < 3 ? (tail >> (8 * digit)) & 0xFFU
                     : static_cast<unsigned>(head >> (8 * (digit - 3))) & 0xFFU;
}

}  // namespace

// A stable counting sort on each byte of the key in turn, the least significant first; a
// byte every key has alike is passed over, so the spaces that pad short names and a shared
// extension cost one count and no moves. Stable, so of two slots with one key the one added
// first stays first, as the comparing sort (which orders them by entry) leaves them.
void DirectoryListing::sort_by_key(std::vector<Slot>& slots) {
    const std::size_t count = slots.size();
    if (count < fewest_for_counting) {
        std::sort(slots.begin(), slots.end());
        return;
    }
    std::vector<std::array<std::uint32_t, 256>> tally(key_bytes);
    for (const Slot& slot : slots) {
        for (std::size_t digit = 0; digit < key_bytes; ++digit) {
            ++tally[digit][key_byte(slot.head, slot.tail, digit)];
        }
    }
    std::vector<Slot> spare(count);
    std::vector<Slot>* from = &slots;
    std::vector<Slot>* to = &spare;
    for (std::size_t digit = 0; digit < key_bytes; ++digit) {
        std::array<std::uint32_t, 256>& buckets = tally[digit];
        if (std::find(buckets.begin(), buckets.end(), count) != buckets.end()) {
            continue;  // every key has this byte alike
        }
        std::uint32_t start = 0;
        for (std::uint32_t& bucket : buckets) {
            const std::uint32_t size = bucket;
            bucket = start;
            start += size;
        }
        for (const Slot& slot : *from) {
            (*to)[buckets[key_byte(slot.head, slot.tail, digit)]++] = slot;
        }
        std::swap(from, to);
    }
    if (from != &slots) {
        slots.swap(spare);
    }
}

}  // namespace ondrel::platform
