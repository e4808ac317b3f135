// Where a directory's slots lie on the volume: the fixed root region of FAT12/16, or the
// clusters of its chain (FAT32's root and every subdirectory). Slots are visited in directory
// order, read a few clusters at a time, and never more than DOS's 65,536 of them, so a
// directory as long as the volume cannot make a listing hold the volume.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/dos_error.hpp"
#include "platform/fat/allocation_table.hpp"
#include "platform/fat/block_device.hpp"
#include "platform/fat/cluster_chain.hpp"
#include "platform/fat/directory_entry.hpp"
#include "platform/fat/volume_layout.hpp"

namespace ondrel::platform::fat {

constexpr std::uint64_t most_directory_slots = 65536;

struct ByteRun {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
};

struct DirectoryArea {
    std::vector<ByteRun> runs;
    ClusterChain chain;  // empty for the fixed root
    bool fixed = false;  // the FAT12/16 root: it cannot grow
    std::uint32_t first_cluster = 0;

    std::uint64_t slot_count() const;
};

// The area of the directory whose first cluster is given (0: the root).
DosResult<DirectoryArea> directory_area(AllocationTable& table, const VolumeLayout& layout,
                                        std::uint32_t first_cluster);

// Calls visit(slot, offset) for each slot in order up to the directory's end mark, until
// visit answers false.
template <typename Visit>
DosStatus for_each_slot(BlockDevice& volume, const DirectoryArea& area, Visit&& visit) {
    std::array<std::uint8_t, 16384> buffer;
    std::uint64_t seen = 0;
    for (const ByteRun& run : area.runs) {
        for (std::uint64_t done = 0; done < run.bytes;) {
            const std::uint64_t piece = std::min<std::uint64_t>(buffer.size(), run.bytes - done);
            if (DosStatus read = volume.read(run.offset + done, {buffer.data(), piece}); !read) {
                return read;
            }
            for (std::uint64_t at = 0; at + slot_bytes <= piece; at += slot_bytes) {
                if (buffer[at] == 0 || ++seen > most_directory_slots) {
                    return {};
                }
                if (!visit(buffer.data() + at, run.offset + done + at)) {
                    return {};
                }
            }
            done += piece;
        }
    }
    return {};
}

// A free slot for a new entry: the first deleted or unused one; a directory that has none
// grows by a cleared cluster (the cluster written before the table links it). The FAT12/16
// root, a directory of 65,536 slots or a full volume has no room: 5.
DosResult<std::uint64_t> claim_slot(BlockDevice& volume, AllocationTable& table,
                                    const VolumeLayout& layout, DirectoryArea& area);

}  // namespace ondrel::platform::fat
