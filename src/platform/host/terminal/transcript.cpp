/*
 * Turns rows of screen cells into UTF-8 text in a buffer the caller provides. A GlyphBytes table
 * is built first, and the formatters then only read it. The screen formatter runs the line
 * formatter on each row in turn, adding line ends, while transcript_line wraps it in a string for
 * a single row.
 */
#include "platform/host/terminal/transcript.hpp"

#include <bit>
#include <cstring>

#include "platform/code_page_437.hpp"

namespace ondrel::platform::terminal {

GlyphBytes::GlyphBytes() {
    for (std::size_t code = 0; code < bytes_.size(); ++code) {
        const std::string& utf8 = cp437_glyph_utf8(static_cast<std::uint8_t>(code));
        // The cap keeps a glyph inside its slot, and transcript_row_room relies on it.
        std::size_t length = utf8.size() < longest ? utf8.size() : longest;
        for (std::size_t i = 0; i < length; ++i) {
            bytes_[code][i] = utf8[i];
        }
        length_[code] = static_cast<std::uint8_t>(length);
    }
}

std::size_t format_transcript_line(std::span<const Cell> row, const GlyphBytes& glyphs, char* out) {
    std::size_t used = row.size();
    while (used > 0 && (row[used - 1].code == 0x20 || row[used - 1].code == 0x00)) {
        --used;
    }
    std::size_t length = 0;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four cells at a time while their codes are printable ASCII, their own glyphs.
        for (; i + 4 <= used; i += 4) {
            std::uint64_t cells = 0;
            std::memcpy(&cells, row.data() + i, 8);
            std::uint64_t codes = cells & 0x00FF00FF00FF00FFULL;
            // Closes the gaps left by the attributes: codes 41 42 43 44 are 0x0044004300420041
            // here, then 0x0000444300004241, then 0x44434241, which is their order in memory.
            codes = (codes | (codes >> 8)) & 0x0000FFFF0000FFFFULL;
            const auto four = static_cast<std::uint32_t>(codes | (codes >> 16));
            // A borrow or carry into the next byte does no harm, since it starts only in a byte
            // that already fails its own test.
            const std::uint32_t below_blank = (four - 0x20202020U) & ~four & 0x80808080U;
            const std::uint32_t past_tilde = ((four + 0x01010101U) | four) & 0x80808080U;
            if ((below_blank | past_tilde) != 0) {
                // The group is not consumed, so the loop below takes it and the rest of the row.
                break;
            }
            std::memcpy(out + length, &four, 4);
            length += 4;
        }
    }
    for (; i < used; ++i) {
        const std::uint8_t code = row[i].code;
        // Printable ASCII codes are their own glyphs.
        if (code >= 0x20 && code < 0x7F) {
            out[length++] = static_cast<char>(code);
            continue;
        }
        for (char byte : glyphs.of(code)) {
            out[length++] = byte;
        }
    }
    return length;
}

std::size_t format_transcript_screen(const CellGrid& grid, const GlyphBytes& glyphs, char* out) {
    std::size_t length = 0;
    // Blank rows between text keep their LF; those at the end are written but not counted.
    std::size_t kept = 0;  // the length up to the end of the last row that is not blank
    for (int row = 1; row <= grid.height(); ++row) {
        std::size_t line = format_transcript_line(grid.row(row), glyphs, out + length);
        length += line;
        out[length++] = '\n';
        if (line > 0) {
            kept = length;
        }
    }
    return kept;
}

std::string transcript_line(std::span<const Cell> row) {
    static const GlyphBytes glyphs;
    std::string line(transcript_row_room(static_cast<int>(row.size())), '\0');
    line.resize(format_transcript_line(row, glyphs, line.data()));
    return line;
}

}  // namespace ondrel::platform::terminal
