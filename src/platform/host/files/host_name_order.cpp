// Entries in host-name order: see host_name_order.hpp.
#include "platform/host/files/host_name_order.hpp"

#include <bit>
#include <cstring>
#include <string_view>

#include "platform/host/files/radix_sort.hpp"

namespace ondrel::platform {

namespace {

// Bytes depth to depth + 7 of a name as one number that compares as they do, the first the
// most significant; past its end a name has zero bytes.
std::uint64_t name_chunk(std::string_view name, std::size_t depth) {
    std::uint64_t chunk = 0;
    if (name.size() >= depth + 8) {
        std::memcpy(&chunk, name.data() + depth, 8);
        return std::endian::native == std::endian::little ? __builtin_bswap64(chunk) : chunk;
    }
    for (std::size_t b = depth; b < depth + 8; ++b) {
        chunk = (chunk << 8) | (b < name.size() ? static_cast<std::uint8_t>(name[b]) : 0U);
    }
    return chunk;
}

// Twelve bytes: the chunk as two halves, so that a million keys and their spare room take
// 24 MB rather than 32.
struct ChunkKey {
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    std::uint32_t index = 0;
    void set(std::uint64_t chunk) {
        high = static_cast<std::uint32_t>(chunk >> 32);
        low = static_cast<std::uint32_t>(chunk);
    }
    bool same_chunk(const ChunkKey& other) const { return high == other.high && low == other.low; }
};

struct Run {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t depth = 0;
};

}  // namespace

void sort_by_host_name(std::vector<std::uint32_t>& indices, const ListingEntries& entries) {
    std::vector<ChunkKey> keys(indices.size());
    std::vector<ChunkKey> spare;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        keys[i].index = indices[i];
    }
    std::vector<Run> runs{{0, keys.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        constexpr std::size_t ahead = ListingEntries::look_ahead;
        for (std::size_t i = run.first; i < run.last; ++i) {
            if (i + ahead < run.last) {
                entries.prefetch(keys[i + ahead].index);
            }
            if (i + ahead / 2 < run.last) {
                entries.prefetch_host_name(keys[i + ahead / 2].index);
            }
            keys[i].set(name_chunk(entries.host_name(keys[i].index), run.depth));
        }
        radix_sort(keys.data() + run.first, keys.data() + run.last, spare,
                   [](const ChunkKey& key) { return (std::uint64_t{key.high} << 32) | key.low; });
        // Names agree on a chunk only when none of them ended inside it (a name holds no
        // zero byte), so a run of them goes on to the next eight bytes.
        for (std::size_t i = run.first; i < run.last;) {
            std::size_t j = i + 1;
            while (j < run.last && keys[j].same_chunk(keys[i])) {
                ++j;
            }
            if (j - i > 1 && (keys[i].low & 0xFFU) != 0) {
                runs.push_back({i, j, run.depth + 8});
            }
            i = j;
        }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        indices[i] = keys[i].index;
    }
}

}  // namespace ondrel::platform
