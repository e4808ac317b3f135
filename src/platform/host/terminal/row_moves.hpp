// Cursor moves along one row of the terminal: print the cells it shows again, step back with
// BS, go to the start with CR, or CUF / CUB, whichever is shortest. Pure rules over the cells
// of the row; columns are 1-based, in the terminal's cells.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/video.hpp"

namespace ondrel::platform::terminal {

// The bytes that move the cursor from column `from` to `column` of a row showing `shown_row`
// in the terminal's current attribute `attribute`. An empty `shown_row` (the row's cells or
// the attribute not known) leaves only the moves that print nothing.
std::string move_along(std::span<const Cell> shown_row, std::uint8_t attribute, int from,
                       int column);

}  // namespace ondrel::platform::terminal
