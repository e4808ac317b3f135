// Where a FAT volume keeps what: the BIOS parameter block of its boot sector read and checked,
// and the regions it gives (reserved sectors, the allocation tables, the FAT12/16 root
// directory, the data clusters). Every figure is checked against the volume's size, so a
// damaged block can never send a read outside it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ondrel::platform::fat {

enum class FatWidth : std::uint8_t { fat12 = 12, fat16 = 16, fat32 = 32 };

struct VolumeLayout {
    FatWidth width = FatWidth::fat12;
    std::uint32_t bytes_per_sector = 512;
    std::uint32_t sectors_per_cluster = 1;
    std::uint32_t reserved_sectors = 1;
    std::uint32_t fat_count = 2;
    std::uint32_t sectors_per_fat = 0;
    std::uint32_t root_entries = 0;  // FAT12/16: the fixed root directory's slots
    std::uint32_t total_sectors = 0;
    std::uint32_t root_cluster = 0;   // FAT32: the root directory's first cluster
    std::uint32_t fsinfo_sector = 0;  // FAT32: 0 when there is none
    std::uint32_t cluster_count = 0;  // data clusters, numbered 2 .. cluster_count + 1

    std::uint32_t cluster_bytes() const { return bytes_per_sector * sectors_per_cluster; }
    std::uint64_t fat_offset(std::uint32_t copy) const {
        return (static_cast<std::uint64_t>(reserved_sectors) +
                static_cast<std::uint64_t>(copy) * sectors_per_fat) *
               bytes_per_sector;
    }
    std::uint64_t fat_bytes() const {
        return static_cast<std::uint64_t>(sectors_per_fat) * bytes_per_sector;
    }
    std::uint64_t root_offset() const { return fat_offset(fat_count); }
    std::uint64_t root_bytes() const { return static_cast<std::uint64_t>(root_entries) * 32; }
    std::uint64_t data_offset() const {
        const std::uint64_t root_sectors = (root_bytes() + bytes_per_sector - 1) / bytes_per_sector;
        return root_offset() + root_sectors * bytes_per_sector;
    }
    bool valid_cluster(std::uint32_t cluster) const {
        return cluster >= 2 && cluster - 2 < cluster_count;
    }
    std::uint64_t cluster_offset(std::uint32_t cluster) const {
        return data_offset() + static_cast<std::uint64_t>(cluster - 2) * cluster_bytes();
    }
};

// The layout a boot sector's parameter block gives a volume of volume_bytes, or why it
// gives none (a text for the refusal at start).
struct LayoutReading {
    std::optional<VolumeLayout> layout;
    std::string_view problem;
};
LayoutReading read_parameter_block(std::span<const std::uint8_t> boot_sector,
                                   std::uint64_t volume_bytes);

// The layout DOS gives a standard floppy of that many bytes (160K .. 2.88M), for a boot
// sector without a parameter block; none for any other size.
std::optional<VolumeLayout> floppy_layout(std::uint64_t image_bytes);

}  // namespace ondrel::platform::fat
