// user.DOSATTRIB values: the text form and Samba's NDR blobs, read and rewritten in place.
#include "platform/host/files/dosattrib_value.hpp"

#include <array>
#include <cstdio>

namespace ondrel::platform {

namespace {

std::uint32_t little_endian_u32(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[offset + i]))
                 << (8 * i);
    }
    return value;
}

std::uint16_t little_endian_u16(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                      (static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
}

void put_little_endian_u32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

constexpr std::size_t align(std::size_t offset, std::size_t unit) {
    return (offset + unit - 1) / unit * unit;
}

constexpr std::uint32_t mask_valid = 0x01;

bool opens_with_hex_text(std::string_view value) {
    return value.size() >= 3 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
}

// The hex text of a value up to its NUL or the end.
std::optional<std::uint32_t> parse_hex_text(std::string_view value) {
    std::uint32_t mask = 0;
    std::size_t i = 2;
    for (; i < value.size() && value[i] != '\0'; ++i) {
        char c = value[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0 || i >= 10) {
            return std::nullopt;
        }
        mask = (mask << 4) | static_cast<std::uint32_t>(digit);
    }
    if (i == 2) {
        return std::nullopt;
    }
    return mask;
}

// Where the parts of a blob lie, for a value whose hex text (possibly empty) ends in a NUL.
struct BlobLayout {
    std::size_t text_end = 0;  // offset of the NUL after the hex text
    std::size_t header = 0;    // version, then level
    std::size_t record = 0;    // the level's record
    std::uint16_t version = 0;
    std::size_t mask_offset() const { return record + (version == 1 ? 0 : 4); }
};

// The layout of a value that holds a blob of a level this layer knows, with room for its
// mask; none for a plain text value (with or without its NUL) and for anything else.
std::optional<BlobLayout> blob_layout(std::string_view value) {
    const std::size_t nul = value.find('\0');
    if (nul == std::string_view::npos) {
        return std::nullopt;
    }
    BlobLayout layout;
    layout.text_end = nul;
    layout.header = align(nul + 1, 2);
    if (layout.header + 4 > value.size()) {
        return std::nullopt;
    }
    layout.version = little_endian_u16(value, layout.header);
    layout.record = align(layout.header + 4, 4);
    if (layout.version < 1 || layout.version > 5 || layout.mask_offset() + 4 > value.size()) {
        return std::nullopt;
    }
    return layout;
}

}  // namespace

std::optional<std::uint32_t> parse_dosattrib(std::string_view value) {
    if (opens_with_hex_text(value)) {
        // A Samba level 1-3 blob opens with the same text, which already equals its mask.
        return parse_hex_text(value);
    }
    if (value.size() >= 16 && value[0] == '\0') {
        // A blob with an empty hex text (levels 4 and 5, and level 3 written without text):
        // valid flags at 8, the mask at 12.
        std::optional<BlobLayout> layout = blob_layout(value);
        if (layout && layout->version >= 3 &&
            (little_endian_u32(value, layout->record) & mask_valid) != 0) {
            return little_endian_u32(value, layout->mask_offset());
        }
    }
    return std::nullopt;
}

std::string format_dosattrib(std::uint32_t mask) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%x", static_cast<unsigned>(mask));
    return text.data();
}

std::optional<std::string> dosattrib_with_mask(std::string_view value, std::uint32_t mask) {
    if (!parse_dosattrib(value)) {
        return std::nullopt;
    }
    std::optional<BlobLayout> layout = blob_layout(value);
    if (!layout) {
        // Text: the new text, then whatever followed the old one (its NUL).
        const std::size_t nul = value.find('\0');
        std::string text = format_dosattrib(mask);
        if (nul != std::string_view::npos) {
            text.append(value.substr(nul));
        }
        return text;
    }
    // A blob: a hex text that follows the mask (or stays empty), then the header and the
    // record moved to their new alignment, every field but the mask kept.
    std::string blob = layout->text_end == 0 ? std::string() : format_dosattrib(mask);
    blob.push_back('\0');
    blob.resize(align(blob.size(), 2), '\0');
    blob.append(value.substr(layout->header, 4));
    blob.resize(align(blob.size(), 4), '\0');
    const std::size_t record = blob.size();
    blob.append(value.substr(layout->record));
    BlobLayout rebuilt = *layout;
    rebuilt.record = record;
    put_little_endian_u32(blob, rebuilt.mask_offset(), mask);
    if (layout->version >= 3) {
        put_little_endian_u32(blob, record, little_endian_u32(blob, record) | mask_valid);
    }
    return blob;
}

}  // namespace ondrel::platform
