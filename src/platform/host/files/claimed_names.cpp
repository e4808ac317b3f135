// The table of the DOS names taken in one naming: see claimed_names.hpp.
#include "platform/host/files/claimed_names.hpp"

#include <algorithm>
#include <cstring>

namespace ondrel::platform {

namespace {

constexpr std::uint64_t tag_bits = 0xFFFFFFFF00000000ULL;
constexpr std::size_t smallest_table = 16;

}  // namespace

ClaimedNames::ClaimedNames(const ListingEntries& entries) : entries_(entries) {
    slots_.assign(smallest_table, empty);
}

void ClaimedNames::reserve(std::size_t expected) {
    std::size_t capacity = smallest_table;
    while (capacity * 3 < expected * 4) {
        capacity <<= 1;
    }
    if (count_ == 0 && capacity > slots_.size()) {
        slots_.assign(capacity, empty);
    }
}

bool ClaimedNames::insert(std::uint32_t entry) {
    if ((count_ + 1) * 4 > slots_.size() * 3) {
        grow();
    }
    return place(entry, hash_of(entries_.dos_name(entry)));
}

// A DOS name is at most twelve bytes: its first eight and the rest as two numbers, mixed.
std::uint64_t ClaimedNames::hash_of(std::string_view name) {
    std::uint64_t head = 0;
    std::uint64_t rest = 0;
    const std::size_t head_size = std::min<std::size_t>(name.size(), 8);
    std::memcpy(&head, name.data(), head_size);
    std::memcpy(&rest, name.data() + head_size, std::min<std::size_t>(name.size() - head_size, 8));
    // Murmur's finishing mix, so that every byte of the name moves every bit.
    std::uint64_t hash =
        head ^ ((rest ^ (std::uint64_t{name.size()} << 56)) * 0x9E3779B97F4A7C15ULL);
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ULL;
    return hash ^ (hash >> 33);
}

bool ClaimedNames::place(std::uint32_t entry, std::uint64_t hash) {
    const std::string_view name = entries_.dos_name(entry);
    const std::uint64_t tag = hash & tag_bits;
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i] != empty) {
        if ((slots_[i] & tag_bits) == tag &&
            entries_.dos_name(static_cast<std::uint32_t>(slots_[i])) == name) {
            return false;
        }
        i = (i + 1) & mask;
    }
    slots_[i] = tag | entry;
    ++count_;
    return true;
}

void ClaimedNames::grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.size() * 2, empty);
    count_ = 0;
    for (std::uint64_t slot : old) {
        if (slot != empty) {
            const auto entry = static_cast<std::uint32_t>(slot);
            place(entry, hash_of(entries_.dos_name(entry)));
        }
    }
}

}  // namespace ondrel::platform
