// The slots of a listing put in key order as the read leaves them.
#include <cstdint>
#include <vector>

#include "platform/host/files/dos_directory.hpp"
#include "platform/host/files/radix_sort.hpp"

namespace ondrel::platform {

// Eleven bytes of key: the tail's three, then the head's eight, the least significant first.
// Stable, so of two slots with one key the one added first stays first, as Slot's order
// (which orders them by entry) has them.
void DirectoryListing::sort_by_key(std::vector<Slot>& slots) {
    std::vector<Slot> spare;
    radix_sort<11>(slots.data(), slots.data() + slots.size(), spare,
                   [](const Slot& slot, std::size_t digit) -> unsigned {
                       return digit < 3
                                  ? (slot.tail >> (8 * digit)) & 0xFFU
                                  : static_cast<unsigned>(slot.head >> (8 * (digit - 3))) & 0xFFU;
                   });
}

}  // namespace ondrel::platform
