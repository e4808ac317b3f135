// The control codes the DOS and BIOS services give a meaning to, by their ASCII names: the
// teletype acts on them, text files end their lines and their data with them, and the keyboard
// gives them for Enter, Backspace, Tab and Esc.
#pragma once

#include <cstdint>

namespace ondrel::platform::control_code {

inline constexpr std::uint8_t bel = 0x07;
inline constexpr std::uint8_t bs = 0x08;
inline constexpr std::uint8_t tab = 0x09;
inline constexpr std::uint8_t lf = 0x0A;
inline constexpr std::uint8_t cr = 0x0D;
inline constexpr std::uint8_t ctrl_z = 0x1A;  // the end of a text file's data
inline constexpr std::uint8_t esc = 0x1B;

}  // namespace ondrel::platform::control_code
