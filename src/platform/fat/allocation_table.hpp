// The file allocation table of a volume: one entry per data cluster, 12, 16 or 32 bits wide,
// naming the cluster that follows in its chain, or free (0), bad, or the end of a chain.
// Entries are read through a small cache of the first copy's pages (its size is bounded, so
// memory never grows with the volume) and every change is written to each copy at once.
// The free-cluster count is counted once, when first asked, and kept true from then on;
// on FAT32 it is written into the FSInfo sector after each change, with the next free hint.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dos_error.hpp"
#include "platform/fat/block_device.hpp"
#include "platform/fat/volume_layout.hpp"

namespace ondrel::platform::fat {

// What an entry says about the cluster after its own.
enum class LinkKind : std::uint8_t { free, next, end, bad, damaged };

class AllocationTable {
  public:
    AllocationTable(BlockDevice& volume, const VolumeLayout& layout);

    // The raw entry of a cluster (the top four bits of a FAT32 entry dropped).
    DosResult<std::uint32_t> entry(std::uint32_t cluster);
    // An entry's value read: a next cluster is only one the volume holds (0, 1 and numbers
    // beyond the volume are damage).
    LinkKind kind(std::uint32_t value) const;
    std::uint32_t end_of_chain() const;

    // Writes a cluster's entry in every copy of the table (a FAT32 entry keeps its top bits).
    DosStatus set(std::uint32_t cluster, std::uint32_t value);

    DosResult<std::uint32_t> free_count();
    // The first free cluster at or after from (0: after the last one handed out), wrapping
    // round the volume, or 0 when the volume is full. Nothing is marked: the caller writes
    // the entry when the cluster's data is in place.
    DosResult<std::uint32_t> find_free(std::uint32_t from = 0);
    // Keeps the count (and FAT32's FSInfo sector) true after entries were taken or freed.
    DosStatus note_change(std::int64_t clusters_freed);

  private:
    struct Page {
        std::int64_t index = -1;
        std::vector<std::uint8_t> bytes;
    };
    DosResult<const std::uint8_t*> byte_at(std::uint64_t offset);
    DosStatus write_bytes(std::uint64_t offset, const std::uint8_t* bytes, std::size_t count);
    DosStatus write_fsinfo();

    BlockDevice& volume_;
    VolumeLayout layout_;
    std::vector<Page> pages_;
    std::int64_t free_count_ = -1;
    std::uint32_t next_free_ = 2;
};

}  // namespace ondrel::platform::fat
