// A file's or directory's clusters as runs of neighbours, read from the allocation table.
// A chain that loops, leaves the volume, names cluster 0 or 1, a bad or a free cluster is
// damage (27, a disk media error): found by walking it once with Brent's cycle search, so
// neither a loop nor a chain as long as the volume can hang the walk or take more memory
// than its runs.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dos_error.hpp"
#include "platform/fat/allocation_table.hpp"

namespace ondrel::platform::fat {

struct ClusterRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct ClusterChain {
    std::vector<ClusterRun> runs;
    std::uint32_t length = 0;  // clusters

    std::uint32_t last() const {
        return runs.empty() ? 0 : runs.back().first + runs.back().count - 1;
    }
    void append(std::uint32_t cluster);
    // The cluster holding the byte at position, with its index in the chain (position must
    // lie inside the chain).
    std::uint32_t cluster_at(std::uint64_t index) const;
};

// The chain that begins at first (0: an empty chain).
DosResult<ClusterChain> read_chain(AllocationTable& table, std::uint32_t first);

}  // namespace ondrel::platform::fat
