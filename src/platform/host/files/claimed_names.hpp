// The DOS names taken so far in one naming of a directory, as the numbers of the entries whose
// dos_name holds them: open addressing over a power-of-two table kept at most three quarters
// full, so that claiming a million names allocates nothing per name. Each slot keeps half of
// the name's hash beside the entry, so a probe past other names compares numbers, not the
// names of entries all over the listing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/host/files/listing_entries.hpp"

namespace ondrel::platform {

class ClaimedNames {
  public:
    explicit ClaimedNames(const ListingEntries& entries);
    // Room for this many names before the table grows (only while it holds none).
    void reserve(std::size_t expected);
    // Takes the name the entry's dos_name holds now; false when another entry has it already.
    bool insert(std::uint32_t entry);
    std::size_t size() const { return count_; }
    // Asks for the slot where a name would go, for an insert a few steps on.
    void prefetch(std::string_view name) const {
        __builtin_prefetch(&slots_[hash_of(name) & (slots_.size() - 1)]);
    }

  private:
    static constexpr std::uint64_t empty = ~std::uint64_t{0};
    static std::uint64_t hash_of(std::string_view name);
    bool place(std::uint32_t entry, std::uint64_t hash);
    void grow();

    const ListingEntries& entries_;
    std::vector<std::uint64_t> slots_;
    std::size_t count_ = 0;
};

}  // namespace ondrel::platform
