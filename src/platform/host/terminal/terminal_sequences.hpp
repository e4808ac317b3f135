// The ECMA-48 / xterm sequences the renderer sends, made as bytes: cursor moves and the PC
// attribute byte as SGR. Pure.
#pragma once

#include <cstdint>
#include <string>

namespace ondrel::platform::terminal {

struct TerminalFeatures;

// CSI n <final>, with the parameter left out when it is the default 1 (CUF, CUB, SU ...).
void append_csi_count(std::string& out, int count, char final_byte);

// CUP: absolute row and column (1-based), with the defaults left out.
void append_cursor_position(std::string& out, int row, int column);

// SGR for a PC attribute, set from the reset state so that no earlier one lingers. Attribute
// 07h is the terminal's own colours; the others the 16 PC colours (bright ones as aixterm's
// 90-97, or bold without them), or bold and reverse video on a terminal without colours;
// bit 7 is blink.
void append_sgr(std::string& out, std::uint8_t attribute, const TerminalFeatures& features);

}  // namespace ondrel::platform::terminal
