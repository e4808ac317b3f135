// A FAT12, FAT16 or FAT32 volume: its directories, entries and files, over the bytes of an
// image (the whole image, or its first FAT partition). What is DOS's own (paths, patterns,
// attribute decisions, handles) is the kernel's; this holds only what is the volume's.
//
// Directories are named by their first cluster, 0 standing for the root (as a ".." entry
// names it). Every change is ordered so that a run stopped between two writes leaves at most
// lost clusters: data first, then the allocation table (each copy), then the directory entry;
// an entry is cleared before the clusters it named are freed. Damage met on the way (a chain
// that loops or leaves the volume, a size beyond its chain) is answered with 27, a disk media
// error, before anything is changed.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos_error.hpp"
#include "platform/fat/allocation_table.hpp"
#include "platform/fat/block_device.hpp"
#include "platform/fat/cluster_chain.hpp"
#include "platform/fat/directory_entry.hpp"
#include "platform/fat/volume_location.hpp"

namespace ondrel::platform::fat {

// An entry with the slots it takes: its own, and the long-name slots before it.
struct LocatedEntry {
    DirectoryEntry entry;
    std::uint32_t directory = 0;  // the first cluster of the directory holding it (0: root)
    std::uint64_t offset = 0;
    std::vector<std::uint64_t> long_name_slots;
};

// An open file: its entry's place and figures, and its chain, read once when it is opened.
struct FatFile {
    LocatedEntry located;
    ClusterChain chain;
    bool written = false;
    std::uint32_t slot_generation = 0;  // of its slot when opened: see FatVolume::generation
};

class FatVolume {
  public:
    // The volume of an image, or null with the reason it holds none.
    static std::unique_ptr<FatVolume> open(BlockDevice& image, std::string_view& problem);

    FatVolume(BlockDevice& image, const VolumeLocation& location);
    FatVolume(const FatVolume&) = delete;
    FatVolume& operator=(const FatVolume&) = delete;

    const VolumeLayout& layout() const { return layout_; }
    bool writable() const { return window_.writable(); }
    DosStatus check_ready() { return window_.check_ready(); }

    // visit(entry, offset) for each 8.3 entry in directory order (volume labels included,
    // long-name and deleted slots not), until it answers false.
    template <typename Visit>
    DosStatus list(std::uint32_t directory, Visit&& visit);
    // The entry of that name ("BASE.EXT"), or 2.
    DosResult<LocatedEntry> find(std::uint32_t directory, std::string_view name);

    // A new empty file (attribute as given: the caller adds archive), stamped.
    DosResult<LocatedEntry> create(std::uint32_t directory, std::string_view name,
                                   std::uint8_t attribute, FatStamp stamp);
    // A new subdirectory with its "." and "..".
    DosResult<LocatedEntry> make_directory(std::uint32_t directory, std::string_view name,
                                           FatStamp stamp);
    // The entry, its long name and its clusters (a directory only when it holds nothing).
    DosStatus remove(const LocatedEntry& located);
    // The entry under a new name, in its directory or another one (a directory moves only
    // within its own); its long name is dropped. The new name must be free.
    DosStatus rename(const LocatedEntry& located, std::uint32_t directory,
                     std::string_view new_name);

    // The entry's attribute byte as given (the directory and volume bits kept as they are).
    DosStatus set_attribute(const LocatedEntry& located, std::uint8_t attribute);

    DosResult<FatFile> open_file(const LocatedEntry& located);
    DosResult<std::uint32_t> read(FatFile& file, std::uint32_t position,
                                  std::span<std::uint8_t> bytes);
    // A short count when the volume is full. A position past the end fills the gap with zeros.
    DosResult<std::uint32_t> write(FatFile& file, std::uint32_t position,
                                   std::span<const std::uint8_t> bytes, FatStamp stamp);
    // The file ends at position (shortened, or lengthened with zeros).
    DosStatus truncate(FatFile& file, std::uint32_t position, FatStamp stamp);
    // The entry's final size and stamp, when the file was written.
    DosStatus close(FatFile& file);

    DosResult<std::uint32_t> free_clusters() { return table_.free_count(); }

  private:
    DosStatus write_entry(const LocatedEntry& located);
    DosStatus check_still_there(FatFile& file);
    DosStatus rewrite_slots(const LocatedEntry& located, std::span<const std::uint8_t> own_slot);
    DosStatus clear_slots(const LocatedEntry& located);
    DosStatus free_chain(const ClusterChain& chain, std::uint32_t keep);
    DosResult<std::vector<std::uint32_t>> allocate(std::uint32_t count);
    DosStatus link(FatFile& file, const std::vector<std::uint32_t>& clusters);
    DosStatus write_span(const FatFile& file, std::uint64_t position,
                         std::span<const std::uint8_t> bytes);
    DosResult<std::uint64_t> new_slot(std::uint32_t directory);
    DosResult<bool> directory_is_empty(std::uint32_t first_cluster);

    // How many times the entry in a slot was removed or moved away (by its offset): an open
    // file whose slot's count has changed since it was opened belongs to no entry any more.
    std::uint32_t generation(std::uint64_t offset) const;
    void entry_left(std::uint64_t offset) { ++generations_[offset]; }

    DeviceWindow window_;
    VolumeLayout layout_;
    AllocationTable table_;
    std::unordered_map<std::uint64_t, std::uint32_t> generations_;
};

}  // namespace ondrel::platform::fat

#include "platform/fat/fat_volume_list.hpp"
