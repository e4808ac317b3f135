// The BIOS teletype and DOS console output on the screen grid. See bios_teletype.hpp.
#include "platform/bios_teletype.hpp"

#include "platform/control_codes.hpp"
#include "platform/video.hpp"

namespace ondrel::platform {

namespace {

using control_code::bel;
using control_code::bs;
using control_code::cr;
using control_code::lf;
using control_code::tab;

// One row down; below the last row the whole screen moves up. The new bottom row takes the
// attribute of the cell under the cursor, as the IBM BIOS fills it.
void next_row(CellGrid& grid, Position& cursor) {
    if (cursor.row < grid.height()) {
        ++cursor.row;
        return;
    }
    int column = cursor.column < 1 ? 1 : cursor.column;
    std::uint8_t fill = grid.at(grid.height(), column).attribute;
    grid.scroll_up(1, grid.height(), fill);
}

}  // namespace

void teletype_output(Video& video, std::uint8_t code) {
    CellGrid& grid = video.grid();
    Position cursor = grid.cursor();
    // A cursor left outside the screen is brought back to its nearest cell first.
    if (cursor.row < 1)
        cursor.row = 1;
    if (cursor.row > grid.height())
        cursor.row = grid.height();
    if (cursor.column < 1)
        cursor.column = 1;
    if (cursor.column > grid.width())
        cursor.column = grid.width();
    switch (code) {
        case bel:
            // The speaker: a terminal has no place for it here, and the cursor stays.
            break;
        case bs:
            if (cursor.column > 1)
                --cursor.column;
            break;
        case lf:
            next_row(grid, cursor);
            break;
        case cr:
            cursor.column = 1;
            break;
        default:
            // Text modes write only the character; the cell keeps its attribute.
            grid.at(cursor.row, cursor.column).code = code;
            if (++cursor.column > grid.width()) {
                cursor.column = 1;
                next_row(grid, cursor);
            }
            break;
    }
    grid.set_cursor(cursor);
    video.changed();
}

void DosConsoleOutput::write(std::uint8_t code) {
    if (video_ == nullptr)
        return;
    if (code == tab) {
        do {
            teletype_output(*video_, ' ');
            ++column_;
        } while (column_ % 8 != 0);
        return;
    }
    if (code == cr) {
        column_ = 0;
    } else if (code == bs) {
        if (column_ > 0)
            --column_;
    } else if (code >= 0x20) {
        ++column_;
    }
    teletype_output(*video_, code);
}

}  // namespace ondrel::platform
