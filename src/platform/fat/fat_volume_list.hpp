// FatVolume::list, a template so that a listing calls its visitor without a call through a
// pointer for each of a large directory's entries.
#pragma once

#include "platform/fat/directory_area.hpp"
#include "platform/fat/fat_volume.hpp"

namespace ondrel::platform::fat {

template <typename Visit>
DosStatus FatVolume::list(std::uint32_t directory, Visit&& visit) {
    auto area = directory_area(table_, layout_, directory);
    if (!area) {
        return area.error();
    }
    return for_each_slot(window_, *area, [&](const std::uint8_t* slot, std::uint64_t offset) {
        if (slot_kind(slot) != SlotKind::entry) {
            return true;
        }
        return visit(decode_entry(slot, layout_.width), offset);
    });
}

}  // namespace ondrel::platform::fat
