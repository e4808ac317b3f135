// Cursor moves along one row, chosen by their cost in bytes. Every sequence is ECMA-48 and is
// named where it is made.
#include "platform/host/terminal/row_moves.hpp"

#include "platform/code_page_437.hpp"
#include "platform/host/terminal/terminal_sequences.hpp"

namespace ondrel::platform::terminal {

namespace {

// Glyphs of one byte: what a cursor move may print again instead of moving.
bool single_byte_glyph(std::uint8_t code) {
    return code == 0x00 || (code >= 0x20 && code < 0x7F);
}

const Cell& cell_at(std::span<const Cell> row, int column) {
    return row[static_cast<std::size_t>(column - 1)];
}

}  // namespace

std::string move_along(std::span<const Cell> shown_row, std::uint8_t attribute, int from,
                       int column) {
    std::string move;
    if (column > from) {
        bool reprint = !shown_row.empty() && column - from <= 4;
        for (int c = from; c < column && reprint; ++c) {
            reprint = single_byte_glyph(cell_at(shown_row, c).code) &&
                      cell_at(shown_row, c).attribute == attribute;
        }
        if (reprint) {
            for (int c = from; c < column; ++c) {
                move += cp437_glyph_utf8(cell_at(shown_row, c).code);
            }
        } else {
            append_csi_count(move, column - from, 'C');  // CUF
        }
    } else if (column < from) {
        if (column == 1) {
            move.push_back('\r');  // CR
        } else if (from - column <= 3) {
            move.assign(static_cast<std::size_t>(from - column), '\b');  // BS
        } else {
            append_csi_count(move, from - column, 'D');  // CUB
        }
    }
    return move;
}

}  // namespace ondrel::platform::terminal
