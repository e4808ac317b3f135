#include "platform/host/files/memory_reuse.hpp"

#include <malloc.h>

namespace ondrel::platform {

namespace {

// The largest threshold the allocator takes on a 64-bit host; a block this large is rare
// enough to have a mapping of its own.
constexpr int mapped_from_bytes = 32 * 1024 * 1024;
// Freed memory at the top of the heap is given back once this much has gathered.
constexpr int given_back_from_bytes = 64 * 1024 * 1024;

}  // namespace

void keep_freed_memory_for_reuse() {
    ::mallopt(M_MMAP_THRESHOLD, mapped_from_bytes);
    ::mallopt(M_TRIM_THRESHOLD, given_back_from_bytes);
}

}  // namespace ondrel::platform
