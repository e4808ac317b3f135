/*
 * Maps a directory to byte runs on the volume and finds room in it for one more entry. The fixed
 * root becomes a single run, while a chained directory gets one run for each run of its clusters.
 * Claiming a slot scans those runs in order and adds a cluster only when the scan meets neither a
 * deleted slot nor the end mark. The caller's area is extended along with the chain, so it can be
 * used again after a claim.
 */
#include "platform/fat/directory_area.hpp"

#include <algorithm>

namespace ondrel::platform::fat {

std::uint64_t DirectoryArea::slot_count() const {
    std::uint64_t bytes = 0;
    for (const ByteRun& run : runs) {
        bytes += run.bytes;
    }
    return bytes / slot_bytes;
}

DosResult<DirectoryArea> directory_area(AllocationTable& table, const VolumeLayout& layout,
                                        std::uint32_t first_cluster) {
    DirectoryArea area;
    if (first_cluster == 0 && layout.width != FatWidth::fat32) {
        area.fixed = true;
        area.runs.push_back({layout.root_offset(), layout.root_bytes()});
        return area;
    }
    // On FAT32 a first cluster of 0 is replaced by the root's real one, so the root is read
    // through its chain like a subdirectory.
    area.first_cluster = first_cluster == 0 ? layout.root_cluster : first_cluster;
    auto chain = read_chain(table, area.first_cluster);
    if (!chain) {
        return chain.error();
    }
    area.chain = std::move(*chain);
    for (const ClusterRun& run : area.chain.runs) {
        area.runs.push_back({layout.cluster_offset(run.first),
                             static_cast<std::uint64_t>(run.count) * layout.cluster_bytes()});
    }
    return area;
}

namespace {

// A cleared cluster added at the end of the directory's chain; its first slot.
DosResult<std::uint64_t> grow(BlockDevice& volume, AllocationTable& table,
                              const VolumeLayout& layout, DirectoryArea& area) {
    // The limit counts the slots the new cluster would add: with 4,096-byte clusters, 65,408 slots
    // may still grow by 128 to exactly 65,536.
    if (area.fixed ||
        area.slot_count() + layout.cluster_bytes() / slot_bytes > most_directory_slots) {
        return DosError::access_denied;
    }
    auto cluster = table.find_free();
    if (!cluster) {
        return cluster.error();
    }
    if (*cluster == 0) {
        return DosError::access_denied;
    }
    const std::vector<std::uint8_t> zeros(layout.cluster_bytes(), 0);
    if (DosStatus done = volume.write(layout.cluster_offset(*cluster), zeros); !done) {
        return done.error();
    }
    // The new cluster is marked as the end before the old last cluster points to it, so the
    // directory's chain never leads into an entry that still reads as free.
    if (DosStatus done = table.set(*cluster, table.end_of_chain()); !done) {
        return done.error();
    }
    if (DosStatus done = table.set(area.chain.last(), *cluster); !done) {
        return done.error();
    }
    if (DosStatus done = table.note_change(-1); !done) {
        return done.error();
    }
    // The area in memory changes only once the cluster is written, linked and counted; a failure
    // before this leaves its runs as they were.
    area.chain.append(*cluster);
    area.runs.push_back({layout.cluster_offset(*cluster), layout.cluster_bytes()});
    return layout.cluster_offset(*cluster);
}

}  // namespace

DosResult<std::uint64_t> claim_slot(BlockDevice& volume, AllocationTable& table,
                                    const VolumeLayout& layout, DirectoryArea& area) {
    std::array<std::uint8_t, slot_bytes> slot{};
    std::uint64_t seen = 0;
    std::uint64_t end_slot = 0;
    bool at_end = false;
    for (const ByteRun& run : area.runs) {
        for (std::uint64_t at = 0; at + slot_bytes <= run.bytes; at += slot_bytes) {
            if (++seen > most_directory_slots) {
                return DosError::access_denied;
            }
            if (DosStatus read = volume.read(run.offset + at, slot); !read) {
                return read.error();
            }
            if (at_end) {
                // What follows the end mark must read as the end too once the mark is used.
                if (slot[0] != 0) {
                    const std::array<std::uint8_t, slot_bytes> cleared{};
                    if (DosStatus done = volume.write(run.offset + at, cleared); !done) {
                        return done.error();
                    }
                }
                return end_slot;
            }
            // A deleted slot before the end mark is reused at once, and the end mark stays where
            // it is.
            if (slot[0] == deleted_mark) {
                return run.offset + at;
            }
            // The scan goes one slot further before this one is handed out, because overwriting
            // the mark makes the slot after it visible.
            if (slot[0] == 0) {
                end_slot = run.offset + at;
                at_end = true;
            }
        }
    }
    // The end mark was the last slot of the area, so there is no following slot to clear.
    if (at_end) {
        return end_slot;
    }
    return grow(volume, table, layout, area);
}

}  // namespace ondrel::platform::fat
