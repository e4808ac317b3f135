#include "platform/host/files/memory_reuse.hpp"

#include <malloc.h>

namespace ondrel::platform {

namespace {

// A block this large has a mapping of its own, given back when freed: the tables of a
// directory of a hundred thousand entries stay below it and are reused, while those of a
// million (20 MB of entries, 16 MB of keys being sorted) would otherwise stay resident after
// use beside the next ones, which seldom fit in their place.
constexpr int mapped_from_bytes = 4 * 1024 * 1024;
// Freed memory at the top of the heap is given back once this much has gathered.
constexpr int given_back_from_bytes = 64 * 1024 * 1024;

}  // namespace

void keep_freed_memory_for_reuse() {
    ::mallopt(M_MMAP_THRESHOLD, mapped_from_bytes);
    ::mallopt(M_TRIM_THRESHOLD, given_back_from_bytes);
}

}  // namespace ondrel::platform
