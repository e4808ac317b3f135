/*
 * Finds the volume in an image by trying three readings in turn: sector 0 as a boot sector, sector
 * 0 as a partition table, and the image's size as that of a floppy. The first that yields a layout
 * wins, and a failed partition still lets the floppy reading be tried. The layout's offsets count
 * from the volume's start, which is zero unless a partition was chosen.
 */
#include "platform/fat/volume_location.hpp"

#include <algorithm>
#include <array>

#include "platform/fat/little_endian.hpp"

namespace ondrel::platform::fat {

namespace {

constexpr std::size_t sector_bytes = 512;
// Four rows of 16 bytes from here end at 510, where the signature begins.
constexpr std::size_t partition_table = 446;
constexpr std::array<std::uint8_t, 6> fat_partition_types = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E};

bool has_signature(const std::array<std::uint8_t, sector_bytes>& sector) {
    return sector[510] == 0x55 && sector[511] == 0xAA;
}

// The first entry of a FAT type in the master boot record's table, if any.
std::optional<std::array<std::uint32_t, 2>> first_fat_partition(
    const std::array<std::uint8_t, sector_bytes>& sector) {
    // Only the first matching row is returned, as its start sector and sector count; if it proves
    // unusable, later rows are not tried.
    for (std::size_t entry = 0; entry < 4; ++entry) {
        const std::uint8_t* row = sector.data() + partition_table + entry * 16;
        const auto* type =
            std::find(fat_partition_types.begin(), fat_partition_types.end(), row[4]);
        if (type != fat_partition_types.end()) {
            return std::array<std::uint32_t, 2>{le32(row + 8), le32(row + 12)};
        }
    }
    return std::nullopt;
}

LocationReading read_partition(BlockDevice& image, std::uint32_t first_sector,
                               std::uint32_t sector_count) {
    // Widened before multiplying, since sector 8388608 already starts at 4 GiB, past 32 bits.
    const std::uint64_t start = static_cast<std::uint64_t>(first_sector) * sector_bytes;
    const std::uint64_t length = static_cast<std::uint64_t>(sector_count) * sector_bytes;
    // Sector 0 is the partition table's own. The start is compared first, so the subtraction
    // cannot wrap.
    if (first_sector == 0 || start >= image.size_bytes() || length > image.size_bytes() - start) {
        return {std::nullopt, "its first FAT partition lies beyond the end of the file"};
    }
    std::array<std::uint8_t, sector_bytes> boot{};
    if (!image.read(start, boot)) {
        return {std::nullopt, "its first FAT partition cannot be read"};
    }
    // The partition's length is the limit here, so a layout that would run past the partition is
    // refused even when the image goes on.
    LayoutReading reading = read_parameter_block(boot, length);
    if (!reading.layout) {
        return {std::nullopt, "its first FAT partition holds no valid BIOS parameter block"};
    }
    return {VolumeLocation{start, length, *reading.layout}, {}};
}

}  // namespace

LocationReading locate_volume(BlockDevice& image) {
    std::array<std::uint8_t, sector_bytes> sector{};
    if (image.size_bytes() < sector_bytes) {
        return {std::nullopt, "it is too small to hold a FAT volume"};
    }
    if (!image.read(0, sector)) {
        return {std::nullopt, "its first sector cannot be read"};
    }
    // Tried before the partition table because a boot sector can end in the same 55 AA signature.
    LayoutReading own = read_parameter_block(sector, image.size_bytes());
    if (own.layout) {
        return {VolumeLocation{0, image.size_bytes(), *own.layout}, {}};
    }
    LocationReading partitioned{std::nullopt, {}};
    if (has_signature(sector)) {
        if (auto partition = first_fat_partition(sector)) {
            partitioned = read_partition(image, (*partition)[0], (*partition)[1]);
            if (partitioned.location) {
                return partitioned;
            }
        }
    }
    if (auto floppy = floppy_layout(image.size_bytes())) {
        return {VolumeLocation{0, image.size_bytes(), *floppy}, {}};
    }
    // An empty problem means no partition was tried, so the boot sector's reason is given;
    // otherwise the partition's is.
    return partitioned.problem.empty() ? LocationReading{std::nullopt, own.problem} : partitioned;
}

}  // namespace ondrel::platform::fat
