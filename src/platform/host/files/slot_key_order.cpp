// The slots of a listing put in key order as the read leaves them.
#include <cstdint>
#include <vector>

#include "platform/host/files/dos_directory.hpp"
#include "platform/host/files/radix_sort.hpp"

namespace ondrel::platform {

// Fifteen bytes of key: the entry's four, then the tail's three, then the head's eight, the
// least significant first, so that of two slots with one DOS-name key (which cannot arise) the
// first entry comes first, as Slot's order has them.
void DirectoryListing::sort_by_key(std::vector<Slot>& slots) {
    radix_sort<15>(slots.data(), slots.data() + slots.size(),
                   [](const Slot& slot, std::size_t digit) -> unsigned {
                       if (digit < 4) {
                           return (slot.entry >> (8 * digit)) & 0xFFU;
                       }
                       if (digit < 7) {
                           return (slot.tail >> (8 * (digit - 4))) & 0xFFU;
                       }
                       return static_cast<unsigned>(slot.head >> (8 * (digit - 7))) & 0xFFU;
                   });
}

}  // namespace ondrel::platform
