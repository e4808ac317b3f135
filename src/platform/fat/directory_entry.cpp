/*
 * Translates between the raw 32-byte slots of a directory and entries in memory. Decoding and
 * encoding use the same byte offsets and mirror each other in two special cases: the substitute
 * for a first name byte of E5h, and the high half of the cluster, which depends on the FAT width.
 * Names are held as eleven blank-padded bytes and gain a dot only when turned into text.
 */
#include "platform/fat/directory_entry.hpp"

#include <algorithm>

#include "platform/dos_names.hpp"
#include "platform/fat/little_endian.hpp"

namespace ondrel::platform::fat {

namespace {
constexpr std::uint8_t kanji_lead = 0x05;
}

SlotKind slot_kind(const std::uint8_t* slot) {
    // The first byte is tested before the attribute, since an unused or deleted slot may still
    // hold any attribute, a long name's included.
    if (slot[0] == 0) {
        return SlotKind::end;
    }
    if (slot[0] == deleted_mark) {
        return SlotKind::deleted;
    }
    return (slot[11] & 0x3F) == long_name_attribute ? SlotKind::long_name : SlotKind::entry;
}

std::string DirectoryEntry::name() const {
    std::string text;
    text.reserve(12);
    // Only trailing blanks are cut, so blanks inside a field survive: "README  TXT" gives a
    // base_end of 6 and reads "README.TXT".
    std::size_t base_end = 8;
    while (base_end > 0 && form[base_end - 1] == ' ') {
        --base_end;
    }
    std::size_t extension_end = 11;
    while (extension_end > 8 && form[extension_end - 1] == ' ') {
        --extension_end;
    }
    text.append(form.begin(), form.begin() + static_cast<std::ptrdiff_t>(base_end));
    if (extension_end > 8) {
        text.push_back('.');
        text.append(form.begin() + 8, form.begin() + static_cast<std::ptrdiff_t>(extension_end));
    }
    return text;
}

DirectoryEntry decode_entry(const std::uint8_t* slot, FatWidth width) {
    DirectoryEntry entry;
    std::copy_n(slot, 11, entry.form.begin());
    if (entry.form[0] == kanji_lead) {
        entry.form[0] = deleted_mark;
    }
    entry.attribute = slot[11];
    entry.created = {le16(slot + 16), le16(slot + 14)};
    entry.access_date = le16(slot + 18);
    entry.written = {le16(slot + 24), le16(slot + 22)};
    // Bytes 20-21 are the high half of the cluster on FAT32 only (OS/2 kept other data there).
    const std::uint32_t high = width == FatWidth::fat32 ? le16(slot + 20) : 0;
    entry.first_cluster = (high << 16) | le16(slot + 26);
    entry.size = le32(slot + 28);
    return entry;
}

std::array<std::uint8_t, slot_bytes> encode_entry(const DirectoryEntry& entry, FatWidth width) {
    std::array<std::uint8_t, slot_bytes> slot{};
    std::copy(entry.form.begin(), entry.form.end(), slot.begin());
    // Stored as it is, this first byte would make a live entry read as deleted.
    if (slot[0] == deleted_mark) {
        slot[0] = kanji_lead;
    }
    slot[11] = entry.attribute;
    put_le16(slot.data() + 14, entry.created.time);
    put_le16(slot.data() + 16, entry.created.date);
    put_le16(slot.data() + 18, entry.access_date);
    // Cluster 12345h is split into 1h here and 2345h at byte 26; on FAT12/16 bytes 20-21 stay
    // zero.
    if (width == FatWidth::fat32) {
        put_le16(slot.data() + 20, static_cast<std::uint16_t>(entry.first_cluster >> 16));
    }
    put_le16(slot.data() + 22, entry.written.time);
    put_le16(slot.data() + 24, entry.written.date);
    put_le16(slot.data() + 26, static_cast<std::uint16_t>(entry.first_cluster));
    put_le32(slot.data() + 28, entry.size);
    return slot;
}

std::array<std::uint8_t, 11> entry_form(std::string_view name) {
    std::array<std::uint8_t, 11> form{};
    const std::string text = dos_directory_form(name);
    // Blanks replace the zeros first, so a short form is padded as the disk format expects; text
    // beyond eleven bytes is dropped.
    form.fill(' ');
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 11), form.begin());
    return form;
}

std::uint8_t long_name_checksum(const std::uint8_t* form) {
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 11; ++i) {
        // The sum is rotated right by one bit before each byte is added, modulo 256: from 03h,
        // adding 41h gives 81h + 41h = C2h.
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + form[i]);
    }
    return sum;
}

}  // namespace ondrel::platform::fat
