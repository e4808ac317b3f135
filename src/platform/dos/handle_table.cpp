/*
 * Hands out handle numbers from a table of slots, keeps a count of open handles per file identity,
 * and builds the information word for a handle. A slot's number stays fixed while it is open:
 * release empties the slot in place, and add refills the lowest empty one before growing the
 * table. Devices are left out of the counts.
 */
#include "platform/dos/handle_table.hpp"

#include <utility>

namespace ondrel::platform::dos {

HandleTable::~HandleTable() {
    for (OpenFile& file : handles_) {
        if (file.in_use) {
            release(file);
        }
    }
}

DosResult<Handle> HandleTable::add(OpenFile file) {
    std::size_t index = 0;
    while (index < handles_.size() && handles_[index].in_use) {
        ++index;
    }
    // Index 65530 gives the last handle, 65535. Refusing before the count is raised leaves the
    // table unchanged.
    if (index + first_handle > 0xFFFF) {
        return DosError::too_many_open_files;
    }
    file.in_use = true;
    if (!file.is_device) {
        ++open_count_[file.identity];
    }
    if (index == handles_.size()) {
        handles_.push_back(std::move(file));
    } else {
        handles_[index] = std::move(file);
    }
    return static_cast<Handle>(index + first_handle);
}

void HandleTable::release(OpenFile& file) {
    if (!file.is_device) {
        auto it = open_count_.find(file.identity);
        // Dropping the entry at zero keeps the map to files that are open now.
        if (it != open_count_.end() && --it->second <= 0) {
            open_count_.erase(it);
        }
    }
    // Comes last, as it wipes the identity used above; it also clears in_use, freeing the slot.
    file = OpenFile{};  // a drive's file is closed with it
}

int HandleTable::open_count(const FileIdentity& identity) const {
    auto it = open_count_.find(identity);
    return it == open_count_.end() ? 0 : it->second;
}

std::uint16_t device_information(const OpenFile& file, bool input_waiting) {
    if (!file.is_device) {
        // A disk file: its drive (0 = A:), and bit 6 while it has not been written.
        std::uint16_t word = file.drive & 0x3F;
        // Drive 2 (C:) gives 0x42 until written, then 0x02.
        if (!file.written) {
            word |= 0x40;
        }
        return word;
    }
    std::uint16_t word = 0x8080;
    switch (file.device) {
        case DosDevice::con:
            word = 0x8093;  // console input and output, fast console output
            break;
        case DosDevice::nul:
            word = 0x8084;
            break;
        case DosDevice::prn:
        case DosDevice::lpt1:
        case DosDevice::lpt2:
        case DosDevice::lpt3:
            word = 0xA080;  // output until busy
            break;
        default:
            break;
    }
    // A raw console with input waiting gives 0x8093 + 0x20 + 0x40 = 0x80F3.
    if (file.raw) {
        word |= 0x20;
    }
    if (input_waiting) {
        word |= 0x40;
    }
    return word;
}

}  // namespace ondrel::platform::dos
