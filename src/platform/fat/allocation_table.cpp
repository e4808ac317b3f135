/*
 * Reads and changes the entries of a FAT12, FAT16 or FAT32 allocation table through a small cache
 * of 4096-byte pages. Reads come from the first copy of the table; a change goes straight to every
 * copy on the volume and then into a cached page that holds those bytes, so the cache has nothing
 * to flush. Changing an entry leaves the free count alone: after its changes a caller reports the
 * difference through note_change, which also refreshes the FAT32 FSInfo sector. The count itself
 * is taken by a full scan the first time it is needed and kept from then on.
 */
#include "platform/fat/allocation_table.hpp"

#include <algorithm>
#include <array>

#include "platform/fat/little_endian.hpp"

namespace ondrel::platform::fat {

namespace {

constexpr std::uint64_t page_bytes = 4096;
// Caps the cache at 64 * 4096 bytes, 256 KiB; a smaller table is held whole.
constexpr std::size_t most_pages = 64;

// The byte of the table where a cluster's entry begins.
std::uint64_t entry_offset(FatWidth width, std::uint32_t cluster) {
    switch (width) {
        case FatWidth::fat12:
            // Twelve bits are one and a half bytes: cluster 4 begins at byte 6, cluster 5 at byte
            // 7, in the middle of that byte.
            return cluster + cluster / 2;
        case FatWidth::fat16:
            return static_cast<std::uint64_t>(cluster) * 2;
        case FatWidth::fat32:
            break;
    }
    return static_cast<std::uint64_t>(cluster) * 4;
}

std::uint32_t entry_mask(FatWidth width) {
    switch (width) {
        case FatWidth::fat12:
            return 0xFFF;
        case FatWidth::fat16:
            return 0xFFFF;
        case FatWidth::fat32:
            break;
    }
    // A FAT32 entry has 28 bits; the top four are reserved and not part of the value.
    return 0x0FFFFFFF;
}

}  // namespace

AllocationTable::AllocationTable(BlockDevice& volume, const VolumeLayout& layout)
    : volume_(volume), layout_(layout) {
    // Rounded up, so a table of 4608 bytes gets two pages.
    const std::uint64_t table_pages = (layout.fat_bytes() + page_bytes - 1) / page_bytes;
    pages_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(table_pages, most_pages)));
}

// The pointer holds only until a later call loads another page into the same slot, and covers
// bytes up to the end of that page only.
DosResult<const std::uint8_t*> AllocationTable::byte_at(std::uint64_t offset) {
    if (offset >= layout_.fat_bytes() || pages_.empty()) {
        return DosError::sector_not_found;
    }
    const auto index = static_cast<std::int64_t>(offset / page_bytes);
    // Each page has one possible slot: with 64 slots, pages 1 and 65 evict each other.
    Page& page = pages_[static_cast<std::size_t>(index) % pages_.size()];
    if (page.index != index) {
        const std::uint64_t start = static_cast<std::uint64_t>(index) * page_bytes;
        page.bytes.resize(
            static_cast<std::size_t>(std::min(page_bytes, layout_.fat_bytes() - start)));
        // The slot is disowned before the read, so a failed read cannot leave half-filled bytes
        // under a valid index.
        page.index = -1;
        if (DosStatus read = volume_.read(layout_.fat_offset(0) + start, page.bytes); !read) {
            return read.error();
        }
        page.index = index;
    }
    return page.bytes.data() + (offset % page_bytes);
}

DosResult<std::uint32_t> AllocationTable::entry(std::uint32_t cluster) {
    const std::uint64_t offset = entry_offset(layout_.width, cluster);
    const std::size_t size = layout_.width == FatWidth::fat32 ? 4 : 2;
    std::array<std::uint8_t, 4> bytes{};
    // A FAT12 entry may straddle two pages; the wider ones are aligned and never do.
    for (std::size_t i = 0; i < size; i += layout_.width == FatWidth::fat12 ? 1 : size) {
        auto at = byte_at(offset + i);
        if (!at) {
            return at.error();
        }
        std::copy_n(*at, layout_.width == FatWidth::fat12 ? 1 : size, bytes.begin() + i);
    }
    std::uint32_t value =
        layout_.width == FatWidth::fat32 ? le32(bytes.data()) : le16(bytes.data());
    // Two neighbours share a byte: from the pair 1234h an odd cluster takes the upper bits, 123h,
    // an even one the lower, 234h.
    if (layout_.width == FatWidth::fat12 && (cluster & 1) != 0) {
        value >>= 4;
    }
    return value & entry_mask(layout_.width);
}

LinkKind AllocationTable::kind(std::uint32_t value) const {
    const std::uint32_t mask = entry_mask(layout_.width);
    if (value == 0) {
        return LinkKind::free;
    }
    // The top eight values all end a chain, FFF8h to FFFFh on FAT16, and the one below, FFF7h,
    // marks a bad cluster. Both are tested before the value may count as a link.
    if (value >= mask - 7) {
        return LinkKind::end;
    }
    if (value == mask - 8) {
        return LinkKind::bad;
    }
    return layout_.valid_cluster(value) ? LinkKind::next : LinkKind::damaged;
}

std::uint32_t AllocationTable::end_of_chain() const {
    return entry_mask(layout_.width);
}

DosStatus AllocationTable::write_bytes(std::uint64_t offset, const std::uint8_t* bytes,
                                       std::size_t count) {
    if (offset + count > layout_.fat_bytes()) {
        return DosError::sector_not_found;
    }
    for (std::uint32_t copy = 0; copy < layout_.fat_count; ++copy) {
        if (DosStatus done = volume_.write(layout_.fat_offset(copy) + offset, {bytes, count});
            !done) {
            return done;
        }
    }
    // Only pages already loaded are patched, byte by byte since a FAT12 entry may span two; others
    // will read the new bytes from the volume.
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t at = offset + i;
        Page& page = pages_[static_cast<std::size_t>(at / page_bytes) % pages_.size()];
        if (page.index == static_cast<std::int64_t>(at / page_bytes)) {
            page.bytes[static_cast<std::size_t>(at % page_bytes)] = bytes[i];
        }
    }
    return {};
}

DosStatus AllocationTable::set(std::uint32_t cluster, std::uint32_t value) {
    if (!layout_.valid_cluster(cluster)) {
        return DosError::sector_not_found;
    }
    const std::uint64_t offset = entry_offset(layout_.width, cluster);
    std::array<std::uint8_t, 4> bytes{};
    const std::size_t size = layout_.width == FatWidth::fat32 ? 4 : 2;
    // The old bytes are needed because the entry's bytes also hold bits that must survive: half of
    // a FAT12 neighbour, or the reserved top four bits of FAT32.
    for (std::size_t i = 0; i < size; ++i) {
        auto at = byte_at(offset + i);
        if (!at) {
            return at.error();
        }
        bytes[i] = **at;
    }
    switch (layout_.width) {
        case FatWidth::fat12: {
            std::uint16_t pair = le16(bytes.data());
            // Storing ABCh over the pair 1234h gives ABC4h for an odd cluster and 1ABCh for an
            // even one.
            pair = (cluster & 1) != 0
                       ? static_cast<std::uint16_t>((pair & 0x000F) | ((value & 0xFFF) << 4))
                       : static_cast<std::uint16_t>((pair & 0xF000) | (value & 0xFFF));
            put_le16(bytes.data(), pair);
            break;
        }
        case FatWidth::fat16:
            put_le16(bytes.data(), static_cast<std::uint16_t>(value));
            break;
        case FatWidth::fat32:
            put_le32(bytes.data(), (le32(bytes.data()) & 0xF0000000) | (value & 0x0FFFFFFF));
            break;
    }
    return write_bytes(offset, bytes.data(), size);
}

DosResult<std::uint32_t> AllocationTable::free_count() {
    // Negative means not counted yet; a failed scan leaves it so, and the next call starts again.
    if (free_count_ < 0) {
        std::int64_t count = 0;
        for (std::uint32_t cluster = 2; layout_.valid_cluster(cluster); ++cluster) {
            auto value = entry(cluster);
            if (!value) {
                return value.error();
            }
            count += *value == 0 ? 1 : 0;
        }
        free_count_ = count;
    }
    return static_cast<std::uint32_t>(free_count_);
}

// Answers 0 when the volume is full, as data clusters start at 2. The cluster found is not
// reserved: until set gives it a value, another search may return it again.
DosResult<std::uint32_t> AllocationTable::find_free(std::uint32_t from) {
    auto count = free_count();
    if (!count) {
        return count.error();
    }
    if (*count == 0) {
        return std::uint32_t{0};
    }
    const std::uint32_t clusters = layout_.cluster_count;
    const std::uint32_t start = from != 0 ? from : next_free_;
    std::uint32_t cluster = layout_.valid_cluster(start) ? start : 2;
    // One step per cluster, wrapping from the last to 2, visits each once wherever the search
    // starts.
    for (std::uint32_t step = 0; step < clusters; ++step) {
        auto value = entry(cluster);
        if (!value) {
            return value.error();
        }
        if (*value == 0) {
            next_free_ = cluster;
            return cluster;
        }
        cluster = layout_.valid_cluster(cluster + 1) ? cluster + 1 : 2;
    }
    // The count said some were free, yet none is: the count is what was wrong.
    free_count_ = 0;
    return std::uint32_t{0};
}

DosStatus AllocationTable::note_change(std::int64_t clusters_freed) {
    if (free_count_ >= 0) {
        // Positive for clusters freed, negative for clusters taken. The floor of 0 matters because
        // a negative count would read as not counted.
        free_count_ = std::max<std::int64_t>(0, free_count_ + clusters_freed);
    }
    return write_fsinfo();
}

DosStatus AllocationTable::write_fsinfo() {
    if (layout_.width != FatWidth::fat32 || layout_.fsinfo_sector == 0) {
        return {};
    }
    auto count = free_count();
    if (!count) {
        return count.error();
    }
    // A byte offset, widened before the multiplication so that it cannot overflow 32 bits.
    const std::uint64_t sector =
        static_cast<std::uint64_t>(layout_.fsinfo_sector) * layout_.bytes_per_sector;
    std::array<std::uint8_t, 4> lead{};
    std::array<std::uint8_t, 4> middle{};
    if (DosStatus read = volume_.read(sector, lead); !read) {
        return read;
    }
    if (DosStatus read = volume_.read(sector + 484, middle); !read) {
        return read;
    }
    // Only a sector that is an FSInfo sector is written.
    if (le32(lead.data()) != 0x41615252 || le32(middle.data()) != 0x61417272) {
        return {};
    }
    std::array<std::uint8_t, 8> figures{};
    put_le32(figures.data(), *count);
    // The free count lies at byte 488 of the sector and the hint where to look for a free cluster
    // at 492; one write covers both.
    put_le32(figures.data() + 4, next_free_);
    return volume_.write(sector + 488, figures);
}

}  // namespace ondrel::platform::fat
