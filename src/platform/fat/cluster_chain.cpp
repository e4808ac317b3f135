/*
 * Walks a chain in the allocation table one entry at a time and packs it into runs of neighbouring
 * clusters, which a lookup by index then steps through.
 */
#include "platform/fat/cluster_chain.hpp"

namespace ondrel::platform::fat {

void ClusterChain::append(std::uint32_t cluster) {
    if (!runs.empty() && runs.back().first + runs.back().count == cluster) {
        ++runs.back().count;
    } else {
        runs.push_back({cluster, 1});
    }
    ++length;
}

std::uint32_t ClusterChain::cluster_at(std::uint64_t index) const {
    // With runs {5, 3} and {9, 1}, index 3 passes the first run, becomes 0 and gives cluster 9; an
    // index past the chain gives 0.
    for (const ClusterRun& run : runs) {
        if (index < run.count) {
            return run.first + static_cast<std::uint32_t>(index);
        }
        index -= run.count;
    }
    return 0;
}

DosResult<ClusterChain> read_chain(AllocationTable& table, std::uint32_t first) {
    ClusterChain chain;
    if (first == 0) {
        return chain;
    }
    // The starting number is judged as if it were an entry's value: next means the volume holds
    // that cluster.
    if (table.kind(first) != LinkKind::next) {
        return DosError::sector_not_found;
    }
    // Brent: the tortoise waits at powers of two while the hare runs; they meet only on a loop.
    std::uint32_t tortoise = first;
    std::uint32_t hare = first;
    std::uint64_t power = 1;
    std::uint64_t steps = 0;
    chain.append(first);
    for (;;) {
        auto value = table.entry(hare);
        if (!value) {
            return value.error();
        }
        const LinkKind kind = table.kind(*value);
        if (kind == LinkKind::end) {
            return chain;
        }
        if (kind != LinkKind::next) {
            return DosError::sector_not_found;
        }
        hare = *value;
        if (hare == tortoise) {
            return DosError::sector_not_found;
        }
        chain.append(hare);
        // With links 2 to 3, 3 to 4 and 4 back to 3, the tortoise moves to 3 after one step and
        // the hare meets it there two steps later.
        if (++steps == power) {
            tortoise = hare;
            power *= 2;
            steps = 0;
        }
    }
}

}  // namespace ondrel::platform::fat
