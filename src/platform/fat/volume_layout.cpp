/*
 * Turns the raw figures of a boot sector, or the mere size of a floppy image, into a VolumeLayout
 * whose regions fit the volume. The boot sector path runs in a fixed order: the fields are read
 * and checked one by one, the regions are measured against the volume to give a cluster count, the
 * count gives the width, and the width tells how many clusters the table can name. The floppy path
 * takes its figures from a fixed table and needs no sector. A refusal carries a short text instead
 * of a layout.
 */
#include "platform/fat/volume_layout.hpp"

#include <algorithm>
#include <array>

#include "platform/fat/little_endian.hpp"

namespace ondrel::platform::fat {

namespace {

// Taking one away flips the lowest set bit and those below it, so only a single-bit value gives
// zero: 512 & 511 is 0, 768 & 767 is 512. Zero would pass that test and is excluded by itself,
// which also keeps it from becoming a divisor later.
constexpr bool power_of_two(std::uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// The largest cluster number a FAT32 entry may name (its top four bits are reserved).
constexpr std::uint32_t fat32_last_cluster = 0x0FFFFFF5;

// FAT12 and FAT16 by their cluster count, as DOS decides it; FAT32 by its layout (no fixed
// root directory, the table's size in the 32-bit field), as Linux and dosfstools decide it.
FatWidth width_of(std::uint32_t cluster_count, bool fat32_fields) {
    if (fat32_fields) {
        return FatWidth::fat32;
    }
    return cluster_count < 4085 ? FatWidth::fat12 : FatWidth::fat16;
}

// The entries the table's sectors hold: a table shorter than its clusters counts only the
// clusters it can name.
std::uint64_t table_entries(const VolumeLayout& layout) {
    // The enum's values are the bits of one entry, so width must be set before this is called.
    // Nine sectors of 512 bytes at FAT12 give 4608 * 8 / 12 = 3072 entries.
    return layout.fat_bytes() * 8 / static_cast<unsigned>(layout.width);
}

// Null means the regions fit, and only then is cluster_count set. The divisions rely on the sector
// sizes having been checked by the caller.
const char* check_regions(VolumeLayout& layout, std::uint64_t volume_bytes) {
    const std::uint64_t volume_sectors = layout.total_sectors;
    if (volume_sectors * layout.bytes_per_sector > volume_bytes) {
        return "the file is shorter than the volume its boot sector describes";
    }
    const std::uint64_t data_sector = layout.data_offset() / layout.bytes_per_sector;
    if (data_sector >= volume_sectors) {
        return "its boot sector leaves no room for data";
    }
    const std::uint64_t clusters = (volume_sectors - data_sector) / layout.sectors_per_cluster;
    layout.cluster_count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(clusters, fat32_last_cluster));
    return nullptr;
}

}  // namespace

LayoutReading read_parameter_block(std::span<const std::uint8_t> sector,
                                   std::uint64_t volume_bytes) {
    if (sector.size() < 512 || (sector[0] != 0xEB && sector[0] != 0xE9)) {
        return {std::nullopt, "sector 0 holds no FAT boot sector"};
    }
    const std::uint8_t* b = sector.data();
    VolumeLayout layout;
    layout.bytes_per_sector = le16(b + 11);
    layout.sectors_per_cluster = b[13];
    layout.reserved_sectors = le16(b + 14);
    layout.fat_count = b[16];
    layout.root_entries = le16(b + 17);
    // The 16-bit count wins when it is set; zero there means that the count is in the 32-bit
    // field.
    layout.total_sectors = le16(b + 19) != 0 ? le16(b + 19) : le32(b + 32);
    const std::uint8_t media = b[21];
    const bool fat32_fields = le16(b + 22) == 0;
    layout.sectors_per_fat = fat32_fields ? le32(b + 36) : le16(b + 22);
    const bool sizes_valid = layout.bytes_per_sector >= 512 && layout.bytes_per_sector <= 4096 &&
                             power_of_two(layout.bytes_per_sector) &&
                             power_of_two(layout.sectors_per_cluster) &&
                             layout.reserved_sectors >= 1 && layout.fat_count >= 1 &&
                             layout.fat_count <= 4 && (media >= 0xF8 || media == 0xF0) &&
                             layout.total_sectors != 0 && layout.sectors_per_fat != 0;
    // The root directory must agree with the kind of volume: FAT32 keeps it in clusters and has no
    // fixed slots, while FAT12 and FAT16 need some.
    if (!sizes_valid || (fat32_fields && layout.root_entries != 0) ||
        (!fat32_fields && layout.root_entries == 0)) {
        return {std::nullopt, "its boot sector holds no valid BIOS parameter block"};
    }
    if (const char* problem = check_regions(layout, volume_bytes)) {
        return {std::nullopt, problem};
    }
    // The width comes from the clusters the data region holds, before the count is cut to the
    // table's size; cut first, a short FAT16 table could bring the count below 4085 and be read as
    // FAT12.
    layout.width = width_of(layout.cluster_count, fat32_fields);
    const std::uint64_t entries = table_entries(layout);
    // Entries 0 and 1 name no cluster, so three is the least that serves one; this also keeps
    // entries - 2 from wrapping.
    if (entries < 3) {
        return {std::nullopt, "its allocation table is too small"};
    }
    layout.cluster_count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(layout.cluster_count, entries - 2));
    if (layout.width == FatWidth::fat32) {
        layout.root_cluster = le32(b + 44);
        const std::uint32_t fsinfo = le16(b + 48);
        // A sector number outside the reserved area counts as no FSInfo sector, and the volume is
        // still accepted.
        layout.fsinfo_sector = fsinfo >= 1 && fsinfo < layout.reserved_sectors ? fsinfo : 0;
        // valid_cluster goes by cluster_count, so this has to follow the cut above.
        if (!layout.valid_cluster(layout.root_cluster)) {
            return {std::nullopt, "its root directory lies outside the volume"};
        }
    }
    return {layout, {}};
}

namespace {

struct FloppyFormat {
    std::uint32_t kilobytes;
    std::uint8_t sectors_per_cluster;
    std::uint16_t root_entries;
    std::uint8_t sectors_per_fat;
};

// DOS's own formats of each floppy size (the 1.68M one is DMF's).
constexpr std::array<FloppyFormat, 9> floppy_formats = {{
    {160, 1, 64, 1},
    {180, 1, 64, 2},
    {320, 2, 112, 1},
    {360, 2, 112, 2},
    {720, 2, 112, 3},
    {1200, 1, 224, 7},
    {1440, 1, 224, 9},
    {1680, 4, 16, 3},
    {2880, 2, 240, 9},
}};

}  // namespace

std::optional<VolumeLayout> floppy_layout(std::uint64_t image_bytes) {
    for (const FloppyFormat& format : floppy_formats) {
        if (image_bytes != static_cast<std::uint64_t>(format.kilobytes) * 1024) {
            continue;
        }
        // Width, sector size, reserved sectors and the number of tables stay at the defaults:
        // FAT12, 512 bytes, one and two. Each listed format has fewer than 4085 clusters, so FAT12
        // holds for them all.
        VolumeLayout layout;
        layout.sectors_per_cluster = format.sectors_per_cluster;
        layout.root_entries = format.root_entries;
        layout.sectors_per_fat = format.sectors_per_fat;
        layout.total_sectors = format.kilobytes * 2;
        // data_offset uses the fields set above. For 1440K the data starts at sector 1 + 2 * 9 +
        // 14 = 33, which leaves 2880 - 33 = 2847 clusters.
        const std::uint64_t data_sector = layout.data_offset() / layout.bytes_per_sector;
        layout.cluster_count = static_cast<std::uint32_t>((layout.total_sectors - data_sector) /
                                                          layout.sectors_per_cluster);
        return layout;
    }
    return std::nullopt;
}

}  // namespace ondrel::platform::fat
