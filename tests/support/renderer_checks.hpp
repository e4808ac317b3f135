// Checks of what the terminal renderer makes an emulated terminal show: every cell's glyph
// and pen against the grid, the cursor, and nothing the emulator did not recognise; and the
// small steps the renderer's tests take on a grid.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/terminal/terminal_renderer.hpp"
#include "platform/video.hpp"
#include "support/virtual_terminal.hpp"

namespace ondrel::testing {

// The terminal shows the part of the grid the renderer's view holds, and nothing beside or
// below it; a terminal smaller than the grid has the notice in its last row and the cursor in
// the view.
void expect_shows(const VirtualTerminal& terminal, const platform::CellGrid& grid,
                  const platform::terminal::TerminalFeatures& features,
                  const platform::terminal::Viewport& view);

// The same, for a view of as much of the grid as the terminal holds.
void expect_shows(const VirtualTerminal& terminal, const platform::CellGrid& grid,
                  const platform::terminal::TerminalFeatures& features);

// Writes text into one row of the grid from `column`, cut at the grid's right edge.
void write_text(platform::CellGrid& grid, int row, int column, std::string_view text,
                std::uint8_t attribute = 0x07);

// Renders the grid, feeds the bytes to the terminal, and returns them.
std::string render(platform::terminal::TerminalRenderer& renderer, platform::CellGrid& grid,
                   VirtualTerminal& terminal);

}  // namespace ondrel::testing
