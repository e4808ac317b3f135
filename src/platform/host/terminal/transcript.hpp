// The transcript's form of the screen: each row as one line of UTF-8 glyphs with its trailing
// blanks (and code 0) removed. Rows are formatted into room made beforehand, with no
// allocation, so that a signal handler can write the screen as it stands.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/video.hpp"

namespace ondrel::platform::terminal {

// The UTF-8 of every code page 437 glyph, copied into plain arrays.
class GlyphBytes {
  public:
    static constexpr std::size_t longest = 3;  // every glyph is in the Basic Multilingual Plane

    GlyphBytes();
    std::span<const char> of(std::uint8_t code) const {
        return {bytes_[code].data(), length_[code]};
    }

  private:
    std::array<std::array<char, longest>, 256> bytes_{};
    std::array<std::uint8_t, 256> length_{};
};

// The room one row can take, line end included.
constexpr std::size_t transcript_row_room(int width) {
    return static_cast<std::size_t>(width) * GlyphBytes::longest + 1;
}

// Writes the row's line (no LF) at out, which has transcript_row_room bytes; its length.
std::size_t format_transcript_line(std::span<const Cell> row, const GlyphBytes& glyphs, char* out);

// Writes the screen's rows down to the last one that is not blank, each with one LF, at out,
// which has height * transcript_row_room bytes; the length.
std::size_t format_transcript_screen(const CellGrid& grid, const GlyphBytes& glyphs, char* out);

// A row of cells as a transcript line: the glyphs in UTF-8, trailing blanks removed, no LF.
std::string transcript_line(std::span<const Cell> row);

}  // namespace ondrel::platform::terminal
