// Code page 437, the PC character set: the glyph of every code as Unicode and UTF-8, the way
// back from Unicode (with the common alternative glyphs), and a UTF-8 decoder that never fails
// on broken input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondrel::platform {

char32_t cp437_to_unicode(std::uint8_t code);
// No value for a character the code page cannot hold.
std::optional<std::uint8_t> unicode_to_cp437(char32_t character);
// The UTF-8 bytes of the glyph of a code; never a control byte.
const std::string& cp437_glyph_utf8(std::uint8_t code);
void append_utf8(std::string& out, char32_t character);

enum class Utf8Status : std::uint8_t { character, incomplete, invalid };

struct Utf8Step {
    Utf8Status status;
    char32_t character;  // for Utf8Status::character
    std::size_t length;  // bytes consumed (0 when incomplete)
};

// Decodes the first character of bytes. Incomplete: more bytes are needed. Invalid: drop
// `length` bytes and go on.
Utf8Step decode_utf8(std::string_view bytes);

}  // namespace ondrel::platform
