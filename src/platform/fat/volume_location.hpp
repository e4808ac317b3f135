// Where the volume of an image file is: the whole image when sector 0 is a FAT boot sector;
// the first FAT partition (types 01h, 04h, 06h, 0Bh, 0Ch, 0Eh) when it is a master boot
// record; and a standard floppy's own layout when sector 0 has no parameter block but the
// image has a floppy's size (sector 0 is left as it is).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/fat/block_device.hpp"
#include "platform/fat/volume_layout.hpp"

namespace ondrel::platform::fat {

struct VolumeLocation {
    std::uint64_t start = 0;   // bytes from the start of the image
    std::uint64_t length = 0;  // bytes of the volume
    VolumeLayout layout;
};

// The volume, or why the image holds none (one short phrase, for the refusal at start).
struct LocationReading {
    std::optional<VolumeLocation> location;
    std::string_view problem;
};
LocationReading locate_volume(BlockDevice& image);

}  // namespace ondrel::platform::fat
