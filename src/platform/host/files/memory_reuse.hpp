// How the process's allocator treats large blocks.
#pragma once

namespace ondrel::platform {

// Large blocks (the tables of a directory of tens of thousands of entries) come from the heap
// rather than from mappings of their own, and freed ones stay there for the next: otherwise
// each listing of a large directory faults in hundreds of fresh pages for memory that the
// listing before it has just given back. Blocks of several megabytes (a directory of a million
// entries) have mappings of their own, given back when freed.
void keep_freed_memory_for_reuse();

}  // namespace ondrel::platform
