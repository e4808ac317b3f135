// FatVolume's file contents: reads and writes through an open file's chain, growing and
// shortening it in the order that keeps the volume sound.
#include <algorithm>
#include <array>

#include "platform/dos_types.hpp"
#include "platform/fat/fat_volume.hpp"

namespace ondrel::platform::fat {

namespace {

constexpr std::uint64_t largest_file = 0xFFFFFFFF;

std::uint64_t clusters_for(std::uint64_t bytes, std::uint32_t cluster_bytes) {
    return (bytes + cluster_bytes - 1) / cluster_bytes;
}

// The stretch of the volume that holds a file's bytes from position on, as far as its run of
// neighbouring clusters goes (position must lie inside the chain).
struct Stretch {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
};
Stretch stretch_at(const ClusterChain& chain, const VolumeLayout& layout, std::uint64_t position) {
    const std::uint32_t size = layout.cluster_bytes();
    std::uint64_t index = position / size;
    for (const ClusterRun& run : chain.runs) {
        if (index < run.count) {
            const std::uint64_t inside = position % size;
            const auto cluster = run.first + static_cast<std::uint32_t>(index);
            return {layout.cluster_offset(cluster) + inside, (run.count - index) * size - inside};
        }
        index -= run.count;
    }
    return {};
}

}  // namespace

DosResult<FatFile> FatVolume::open_file(const LocatedEntry& located) {
    auto chain = read_chain(table_, located.entry.first_cluster);
    if (!chain) {
        return chain.error();
    }
    // A size beyond the chain is damage: its bytes are nowhere.
    if (located.entry.size > static_cast<std::uint64_t>(chain->length) * layout_.cluster_bytes()) {
        return DosError::sector_not_found;
    }
    return FatFile{located, std::move(*chain), false, generation(located.offset)};
}

// An open file's entry must still be where it was, naming the same chain, before the file is
// changed: one deleted or moved away while open (its clusters freed, maybe given to another
// file since) is never written, resized or stored again. A rename in place is followed.
DosStatus FatVolume::check_still_there(FatFile& file) {
    if (generation(file.located.offset) != file.slot_generation) {
        return DosError::access_denied;
    }
    std::array<std::uint8_t, slot_bytes> slot{};
    if (DosStatus read = window_.read(file.located.offset, slot); !read) {
        return read;
    }
    if (slot_kind(slot.data()) != SlotKind::entry) {
        return DosError::access_denied;
    }
    const DirectoryEntry now = decode_entry(slot.data(), layout_.width);
    DirectoryEntry& mine = file.located.entry;
    if (now.first_cluster != mine.first_cluster ||
        (mine.first_cluster == 0 && now.form != mine.form)) {
        return DosError::access_denied;
    }
    mine.form = now.form;
    return {};
}

DosResult<std::uint32_t> FatVolume::read(FatFile& file, std::uint32_t position,
                                         std::span<std::uint8_t> bytes) {
    const std::uint32_t size = file.located.entry.size;
    if (position >= size) {
        return std::uint32_t{0};
    }
    const auto count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes.size(), size - position));
    for (std::uint32_t done = 0; done < count;) {
        const Stretch stretch = stretch_at(file.chain, layout_, position + done);
        const auto piece =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(stretch.bytes, count - done));
        if (piece == 0) {
            return DosError::sector_not_found;
        }
        if (DosStatus read = window_.read(stretch.offset, bytes.subspan(done, piece)); !read) {
            return read.error();
        }
        done += piece;
    }
    return count;
}

DosStatus FatVolume::write_span(const FatFile& file, std::uint64_t position,
                                std::span<const std::uint8_t> bytes) {
    for (std::uint64_t done = 0; done < bytes.size();) {
        const Stretch stretch = stretch_at(file.chain, layout_, position + done);
        const std::uint64_t piece = std::min<std::uint64_t>(stretch.bytes, bytes.size() - done);
        if (piece == 0) {
            return DosError::sector_not_found;
        }
        if (DosStatus wrote = window_.write(stretch.offset, bytes.subspan(done, piece)); !wrote) {
            return wrote;
        }
        done += piece;
    }
    return {};
}

DosResult<std::vector<std::uint32_t>> FatVolume::allocate(std::uint32_t count) {
    std::vector<std::uint32_t> clusters;
    while (clusters.size() < count) {
        auto cluster = table_.find_free(clusters.empty() ? 0 : clusters.back() + 1);
        if (!cluster) {
            return cluster.error();
        }
        if (*cluster == 0 || (!clusters.empty() && *cluster == clusters.front())) {
            break;
        }
        clusters.push_back(*cluster);
    }
    return clusters;
}

// New clusters into the table: their own links first (unreachable until the last step), then
// the link from the chain's old end (or the entry's first cluster, written by the caller).
DosStatus FatVolume::link(FatFile& file, const std::vector<std::uint32_t>& clusters) {
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const std::uint32_t next =
            i + 1 < clusters.size() ? clusters[i + 1] : table_.end_of_chain();
        if (DosStatus done = table_.set(clusters[i], next); !done) {
            return done;
        }
    }
    if (file.chain.length > 0) {
        if (DosStatus done = table_.set(file.chain.last(), clusters.front()); !done) {
            return done;
        }
    } else {
        file.located.entry.first_cluster = clusters.front();
    }
    for (std::uint32_t cluster : clusters) {
        file.chain.append(cluster);
    }
    return table_.note_change(-static_cast<std::int64_t>(clusters.size()));
}

DosResult<std::uint32_t> FatVolume::write(FatFile& file, std::uint32_t position,
                                          std::span<const std::uint8_t> bytes, FatStamp stamp) {
    if (!writable()) {
        return DosError::write_protected;
    }
    if (DosStatus there = check_still_there(file); !there) {
        return there.error();
    }
    DirectoryEntry& entry = file.located.entry;
    if (position > entry.size) {
        // The gap first, as zeros, through this same path.
        if (DosStatus grown = truncate(file, position, stamp); !grown) {
            return grown.error();
        }
        if (entry.size < position) {
            return std::uint32_t{0};
        }
    }
    std::uint64_t end = std::min<std::uint64_t>(position + bytes.size(), largest_file);
    const std::uint64_t needed = clusters_for(end, layout_.cluster_bytes());
    std::vector<std::uint32_t> fresh;
    if (needed > file.chain.length) {
        auto got = allocate(static_cast<std::uint32_t>(needed - file.chain.length));
        if (!got) {
            return got.error();
        }
        fresh = std::move(*got);
        end = std::min<std::uint64_t>(
            end,
            static_cast<std::uint64_t>(file.chain.length + fresh.size()) * layout_.cluster_bytes());
    }
    const std::uint64_t count = end > position ? end - position : 0;
    if (count == 0) {
        return std::uint32_t{0};
    }
    // The data, into the chain as it will be once the new clusters are linked.
    FatFile grown = file;
    for (std::uint32_t cluster : fresh) {
        grown.chain.append(cluster);
    }
    if (DosStatus wrote = write_span(grown, position, bytes.first(count)); !wrote) {
        return wrote.error();
    }
    if (!fresh.empty()) {
        if (DosStatus done = link(file, fresh); !done) {
            return done.error();
        }
    }
    const bool first_write = !file.written;
    file.written = true;
    entry.size = static_cast<std::uint32_t>(std::max<std::uint64_t>(entry.size, end));
    entry.attribute |= DosAttribute::archive;
    entry.written = stamp;
    entry.access_date = stamp.date;
    // The entry follows at once when the chain grew or on the first write; otherwise its size
    // (within the clusters it already names) waits for the close.
    if (first_write || !fresh.empty()) {
        if (DosStatus done = write_entry(file.located); !done) {
            return done.error();
        }
    }
    return static_cast<std::uint32_t>(count);
}

DosStatus FatVolume::truncate(FatFile& file, std::uint32_t position, FatStamp stamp) {
    if (!writable()) {
        return DosError::write_protected;
    }
    if (DosStatus there = check_still_there(file); !there) {
        return there;
    }
    DirectoryEntry& entry = file.located.entry;
    while (entry.size < position) {
        static const std::vector<std::uint8_t> zeros(65536, 0);
        const std::uint32_t from = entry.size;
        const auto piece = std::min<std::uint64_t>(zeros.size(), position - from);
        auto wrote = write(file, from, std::span(zeros).first(piece), stamp);
        if (!wrote) {
            return wrote.error();
        }
        if (*wrote < piece) {
            return {};
        }
    }
    file.written = true;
    entry.attribute |= DosAttribute::archive;
    entry.written = stamp;
    entry.access_date = stamp.date;
    if (entry.size == position) {
        return write_entry(file.located);
    }
    // The entry first (its size, and no first cluster when nothing is kept), then the chain's
    // new end, then the clusters past it are freed.
    const auto keep = static_cast<std::uint32_t>(clusters_for(position, layout_.cluster_bytes()));
    const ClusterChain old = file.chain;
    entry.size = position;
    if (keep == 0) {
        entry.first_cluster = 0;
    }
    if (DosStatus done = write_entry(file.located); !done) {
        return done;
    }
    if (keep > 0 && keep < old.length) {
        if (DosStatus done = table_.set(old.cluster_at(keep - 1), table_.end_of_chain()); !done) {
            return done;
        }
    }
    file.chain = ClusterChain{};
    for (std::uint32_t i = 0; i < keep && i < old.length; ++i) {
        file.chain.append(old.cluster_at(i));
    }
    return free_chain(old, keep);
}

DosStatus FatVolume::close(FatFile& file) {
    if (!file.written) {
        return {};
    }
    file.written = false;
    if (DosStatus there = check_still_there(file); !there) {
        return there;
    }
    return write_entry(file.located);
}

}  // namespace ondrel::platform::fat
