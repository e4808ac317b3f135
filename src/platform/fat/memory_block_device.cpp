/*
 * Copies bytes between a caller's span and the vector that stands for the volume, after each range
 * has been checked as a whole, so a refused access moves nothing.
 */
#include "platform/fat/memory_block_device.hpp"

#include <cstring>

namespace ondrel::platform::fat {

DosStatus MemoryBlockDevice::read(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    if (!inside(offset, bytes.size())) {
        ++outside_accesses_;
        return DosError::sector_not_found;
    }
    // An empty span may have a null data pointer, which memcpy must not get even for zero bytes.
    if (!bytes.empty()) {
        std::memcpy(bytes.data(), bytes_.data() + offset, bytes.size());
    }
    return {};
}

DosStatus MemoryBlockDevice::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    // Checked before the range, so a refused write to a read-only device adds to neither counter.
    if (!writable_) {
        return DosError::write_protected;
    }
    if (!inside(offset, bytes.size())) {
        ++outside_accesses_;
        return DosError::sector_not_found;
    }
    ++writes_;
    if (!bytes.empty()) {
        std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
    }
    return {};
}

}  // namespace ondrel::platform::fat
