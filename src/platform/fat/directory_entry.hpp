// The 32-byte slots of a FAT directory: an 8.3 entry (the name's two blank-padded fields, the
// DOS attribute byte, the creation, access and write stamps, the first cluster and the size),
// a long-name slot (attribute 0Fh, skipped in a listing), a deleted slot (first byte E5h) or
// the end of the directory (first byte 0). A name whose first byte is E5h is stored with 05h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fat/volume_layout.hpp"

namespace ondrel::platform::fat {

constexpr std::size_t slot_bytes = 32;
constexpr std::uint8_t long_name_attribute = 0x0F;
constexpr std::uint8_t deleted_mark = 0xE5;

enum class SlotKind : std::uint8_t { end, deleted, long_name, entry };
SlotKind slot_kind(const std::uint8_t* slot);

// A date and a time packed as DOS packs them.
struct FatStamp {
    std::uint16_t date = 0x0021;  // 1-1-1980
    std::uint16_t time = 0;
};

struct DirectoryEntry {
    std::array<std::uint8_t, 11> form{};  // the name fields as DOS sees them (E5h restored)
    std::uint8_t attribute = 0;
    FatStamp created;
    std::uint16_t access_date = 0;
    FatStamp written;
    std::uint32_t first_cluster = 0;
    std::uint32_t size = 0;

    // "BASE.EXT", or "BASE" with an empty extension; "." and ".." as themselves.
    std::string name() const;
};

DirectoryEntry decode_entry(const std::uint8_t* slot, FatWidth width);
// The slot of an entry; reserved bytes (the case flags of byte 12) are cleared.
std::array<std::uint8_t, slot_bytes> encode_entry(const DirectoryEntry& entry, FatWidth width);
// The 11-byte form of "BASE.EXT".
std::array<std::uint8_t, 11> entry_form(std::string_view name);
// The checksum a long-name slot keeps of the 8.3 name it belongs to.
std::uint8_t long_name_checksum(const std::uint8_t* form);

}  // namespace ondrel::platform::fat
