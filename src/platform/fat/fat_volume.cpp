/*
 * Finds, creates, renames and deletes entries in the directories of a FAT volume. A search walks a
 * directory's slots and yields a LocatedEntry, which carries the decoded entry together with the
 * offsets of its own slot and its long-name slots. The changing calls write straight to those
 * offsets without searching again, so a LocatedEntry must still be current when it is used. Where
 * both an entry and its clusters change, the order of writes matters, since a stop may fall
 * between any two of them.
 */
#include "platform/fat/fat_volume.hpp"

#include <algorithm>

#include "platform/dos_types.hpp"
#include "platform/fat/directory_area.hpp"

namespace ondrel::platform::fat {

// A null result means no volume was located, and only then is problem set.
std::unique_ptr<FatVolume> FatVolume::open(BlockDevice& image, std::string_view& problem) {
    LocationReading reading = locate_volume(image);
    if (!reading.location) {
        problem = reading.problem;
        return nullptr;
    }
    return std::make_unique<FatVolume>(image, *reading.location);
}

// Members are built in the order the class declares them, so window_ and layout_ must be declared
// before table_, which is made from both.
FatVolume::FatVolume(BlockDevice& image, const VolumeLocation& location)
    : window_(image, location.start, location.length),
      layout_(location.layout),
      table_(window_, layout_) {}

DosResult<LocatedEntry> FatVolume::find(std::uint32_t directory, std::string_view name) {
    auto area = directory_area(table_, layout_, directory);
    if (!area) {
        return area.error();
    }
    const std::array<std::uint8_t, 11> wanted = entry_form(name);
    // Long-name slots stand before the entry they belong to, so they are collected on the way and
    // dropped as soon as an entry that does not match, or a slot of another kind, breaks the run.
    std::vector<std::uint64_t> long_names;
    std::optional<LocatedEntry> found;
    DosStatus walked =
        for_each_slot(window_, *area, [&](const std::uint8_t* slot, std::uint64_t at) {
            switch (slot_kind(slot)) {
                case SlotKind::long_name:
                    long_names.push_back(at);
                    return true;
                case SlotKind::entry:
                    break;
                default:
                    long_names.clear();
                    return true;
            }
            DirectoryEntry entry = decode_entry(slot, layout_.width);
            // A label may carry the same eleven bytes as a file, so it must not count as a match.
            const bool label =
                (entry.attribute & (DosAttribute::volume | DosAttribute::directory)) ==
                DosAttribute::volume;
            if (!label && entry.form == wanted) {
                found = LocatedEntry{entry, directory, at, {}};
                return false;
            }
            long_names.clear();
            return true;
        });
    if (!walked) {
        return walked.error();
    }
    if (!found) {
        return DosError::file_not_found;
    }
    // Only the long-name slots that name this entry (by its checksum) are its own.
    const std::uint8_t checksum = long_name_checksum(found->entry.form.data());
    for (std::uint64_t at : long_names) {
        std::array<std::uint8_t, slot_bytes> slot{};
        if (DosStatus read = window_.read(at, slot); !read) {
            return read.error();
        }
        // Byte 13 of a long-name slot holds the checksum of the short name it was written for. A
        // slot left over from another entry normally fails the test and is not touched later.
        if (slot[13] == checksum) {
            found->long_name_slots.push_back(at);
        }
    }
    return std::move(*found);
}

DosStatus FatVolume::write_entry(const LocatedEntry& located) {
    const auto slot = encode_entry(located.entry, layout_.width);
    return window_.write(located.offset, slot);
}

// An entry's slots rewritten: its long-name slots marked deleted and its own slot made the
// given one (a deleted mark, or the entry under a new name). Slots that lie side by side, as
// they nearly always do, go in one write, so that a stop leaves all of them or none: never a
// long name without its file, nor a file with half of its long name. Slots apart (the long
// name began in the directory's previous cluster) go one by one, the long name first.
DosStatus FatVolume::rewrite_slots(const LocatedEntry& located,
                                   std::span<const std::uint8_t> own_slot) {
    const std::uint8_t mark = deleted_mark;
    const std::vector<std::uint64_t>& names = located.long_name_slots;
    // With long-name slots at 64 and 96 and the entry at 128, each offset is 32 past the one
    // before, so the run is unbroken. Without a long name the loop does not run and the flag stays
    // true.
    bool side_by_side = true;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::uint64_t next = i + 1 < names.size() ? names[i + 1] : located.offset;
        side_by_side = side_by_side && next == names[i] + slot_bytes;
    }
    if (!side_by_side) {
        for (std::uint64_t at : names) {
            if (DosStatus done = window_.write(at, {&mark, 1}); !done) {
                return done;
            }
        }
        return window_.write(located.offset, own_slot);
    }
    const std::uint64_t first = names.empty() ? located.offset : names.front();
    // Holds the long-name slots alone: 64 bytes for slots at 64 and 96 before an entry at 128.
    // They are read first because only the first byte of each changes and the rest goes back as it
    // was.
    std::vector<std::uint8_t> slots(static_cast<std::size_t>(located.offset - first), 0);
    if (DosStatus read = window_.read(first, slots); !read) {
        return read;
    }
    for (std::size_t at = 0; at < slots.size(); at += slot_bytes) {
        slots[at] = mark;
    }
    // A deletion adds one byte, the mark, and leaves the rest of the entry's slot on the image; a
    // rename adds the whole slot. In the example above that makes a write of 65 or 96 bytes.
    slots.insert(slots.end(), own_slot.begin(), own_slot.end());
    return window_.write(first, slots);
}

DosStatus FatVolume::clear_slots(const LocatedEntry& located) {
    const std::uint8_t mark = deleted_mark;
    entry_left(located.offset);
    return rewrite_slots(located, {&mark, 1});
}

// An open file remembers this value for its slot, and check_still_there refuses the file once the
// two differ. That is how a slot taken over by another entry is told from the one the file was
// opened on. An offset with no record counts as 0.
std::uint32_t FatVolume::generation(std::uint64_t offset) const {
    auto found = generations_.find(offset);
    return found == generations_.end() ? 0 : found->second;
}

DosResult<std::uint64_t> FatVolume::new_slot(std::uint32_t directory) {
    auto area = directory_area(table_, layout_, directory);
    if (!area) {
        return area.error();
    }
    return claim_slot(window_, table_, layout_, *area);
}

// Does not check whether the name is taken; the caller must have looked, as create_file does with
// find.
DosResult<LocatedEntry> FatVolume::create(std::uint32_t directory, std::string_view name,
                                          std::uint8_t attribute, FatStamp stamp) {
    if (!writable()) {
        return DosError::write_protected;
    }
    auto slot = new_slot(directory);
    if (!slot) {
        return slot.error();
    }
    LocatedEntry located{{}, directory, *slot, {}};
    located.entry.form = entry_form(name);
    located.entry.attribute = attribute;
    located.entry.created = stamp;
    located.entry.written = stamp;
    located.entry.access_date = stamp.date;
    if (DosStatus done = write_entry(located); !done) {
        return done.error();
    }
    return located;
}

DosResult<LocatedEntry> FatVolume::make_directory(std::uint32_t directory, std::string_view name,
                                                  FatStamp stamp) {
    if (!writable()) {
        return DosError::write_protected;
    }
    auto cluster = table_.find_free();
    if (!cluster) {
        return cluster.error();
    }
    // Cluster 0 is never a data cluster, so find_free uses it to say that none is free.
    if (*cluster == 0) {
        return DosError::access_denied;
    }
    // The new directory's cluster first: cleared, with "." and "..".
    std::vector<std::uint8_t> data(layout_.cluster_bytes(), 0);
    DirectoryEntry dot;
    dot.form = entry_form(".");
    dot.attribute = DosAttribute::directory;
    dot.created = dot.written = stamp;
    dot.access_date = stamp.date;
    dot.first_cluster = *cluster;
    DirectoryEntry dot_dot = dot;
    dot_dot.form = entry_form("..");
    // FAT writes a root parent as 0 in "..", even where the root has a cluster of its own. With
    // root_cluster 2, a directory made in 2 stores 0 and one made in 9 stores 9.
    dot_dot.first_cluster = directory == layout_.root_cluster ? 0 : directory;
    const auto first = encode_entry(dot, layout_.width);
    const auto second = encode_entry(dot_dot, layout_.width);
    std::copy(first.begin(), first.end(), data.begin());
    std::copy(second.begin(), second.end(), data.begin() + slot_bytes);
    if (DosStatus done = window_.write(layout_.cluster_offset(*cluster), data); !done) {
        return done.error();
    }
    if (DosStatus done = table_.set(*cluster, table_.end_of_chain()); !done) {
        return done.error();
    }
    // The argument is the change in the number of free clusters: negative when clusters are taken,
    // positive when free_chain gives them back.
    if (DosStatus done = table_.note_change(-1); !done) {
        return done.error();
    }
    auto located = create(directory, name, DosAttribute::directory, stamp);
    if (!located) {
        return located.error();
    }
    located->entry.first_cluster = *cluster;
    if (DosStatus done = write_entry(*located); !done) {
        return done.error();
    }
    return located;
}

// Only slots of the entry kind count, so deleted and long-name slots leave a directory empty. The
// callback returns the flag itself, which ends the walk at the first entry other than "." and
// "..".
DosResult<bool> FatVolume::directory_is_empty(std::uint32_t first_cluster) {
    auto area = directory_area(table_, layout_, first_cluster);
    if (!area) {
        return area.error();
    }
    bool empty = true;
    DosStatus walked = for_each_slot(window_, *area, [&](const std::uint8_t* slot, std::uint64_t) {
        if (slot_kind(slot) == SlotKind::entry) {
            const std::string name = decode_entry(slot, layout_.width).name();
            empty = name == "." || name == "..";
        }
        return empty;
    });
    if (!walked) {
        return walked.error();
    }
    return empty;
}

// Frees the chain's clusters after the first keep of them. For runs 5 to 7 and 12 to 13 with keep
// 2, it frees 7, 12 and 13 and notes a change of 3. The caller must already have ended the kept
// part, as truncate does, because the last kept link is not altered here.
DosStatus FatVolume::free_chain(const ClusterChain& chain, std::uint32_t keep) {
    std::int64_t freed = 0;
    std::uint32_t index = 0;
    for (const ClusterRun& run : chain.runs) {
        for (std::uint32_t i = 0; i < run.count; ++i, ++index) {
            if (index < keep) {
                continue;
            }
            if (DosStatus done = table_.set(run.first + i, 0); !done) {
                // The clusters freed before the failure are still counted; the first error is the
                // one returned.
                table_.note_change(freed);
                return done;
            }
            ++freed;
        }
    }
    return table_.note_change(freed);
}

DosStatus FatVolume::remove(const LocatedEntry& located) {
    if (!writable()) {
        return DosError::write_protected;
    }
    const bool directory = (located.entry.attribute & DosAttribute::directory) != 0;
    if (directory) {
        auto empty = directory_is_empty(located.entry.first_cluster);
        if (!empty) {
            return empty.error();
        }
        if (!*empty) {
            return DosError::access_denied;
        }
    }
    // The chain is read (and checked) before anything changes.
    auto chain = read_chain(table_, located.entry.first_cluster);
    if (!chain) {
        return chain.error();
    }
    // The entry goes before its clusters are freed. A stop between the two leaves clusters that
    // nothing names, whereas the other order could leave an entry naming clusters already given to
    // another file.
    if (DosStatus done = clear_slots(located); !done) {
        return done;
    }
    return free_chain(*chain, 0);
}

DosStatus FatVolume::set_attribute(const LocatedEntry& located, std::uint8_t attribute) {
    if (!writable()) {
        return DosError::write_protected;
    }
    // The directory and volume bits come from the entry and cannot be changed by the caller: a
    // directory of 0x10 asked to become 0x21 is stored as 0x31.
    constexpr std::uint8_t kept = DosAttribute::directory | DosAttribute::volume;
    LocatedEntry changed = located;
    changed.entry.attribute =
        static_cast<std::uint8_t>((located.entry.attribute & kept) | (attribute & ~kept));
    return write_entry(changed);
}

// Within one directory the slot is rewritten in place and its generation stays, so a file open on
// it can follow the new name. A move to another directory goes through clear_slots and a new slot.
// Either way the clusters stay where they are and the old long name is deleted. Whether new_name
// is already taken is not checked here.
DosStatus FatVolume::rename(const LocatedEntry& located, std::uint32_t directory,
                            std::string_view new_name) {
    if (!writable()) {
        return DosError::write_protected;
    }
    LocatedEntry moved = located;
    moved.entry.form = entry_form(new_name);
    moved.long_name_slots.clear();
    if (directory == located.directory) {
        const auto slot = encode_entry(moved.entry, layout_.width);
        return rewrite_slots(located, slot);
    }
    // A directory's ".." names its parent's cluster, and nothing here rewrites it, so moving one
    // to another parent is refused.
    if ((located.entry.attribute & DosAttribute::directory) != 0) {
        return DosError::access_denied;
    }
    // Room in the new directory first; then the old entry goes before the new one is
    // written, so a stop between them loses the clusters rather than sharing them.
    auto slot = new_slot(directory);
    if (!slot) {
        return slot.error();
    }
    moved.directory = directory;
    moved.offset = *slot;
    if (DosStatus done = clear_slots(located); !done) {
        return done;
    }
    return write_entry(moved);
}

}  // namespace ondrel::platform::fat
