// The renderer's sequences as bytes. See terminal_sequences.hpp.
#include "platform/host/terminal/terminal_sequences.hpp"

#include <array>

#include "platform/host/terminal/terminal_renderer.hpp"

namespace ondrel::platform::terminal {

namespace {

constexpr std::uint8_t plain_attribute = 0x07;

// PC colour number (bits: 1 blue, 2 green, 4 red) to the ANSI colour number (1 red, 4 blue).
constexpr std::array<char, 8> ansi_colour = {'0', '4', '2', '6', '1', '5', '3', '7'};

}  // namespace

void append_csi_count(std::string& out, int count, char final_byte) {
    out += "\x1b[";
    if (count != 1) {
        out += std::to_string(count);
    }
    out += final_byte;
}

void append_cursor_position(std::string& out, int row, int column) {
    out += "\x1b[";
    if (row != 1 || column != 1) {
        out += std::to_string(row);
        if (column != 1) {
            out += ';';
            out += std::to_string(column);
        }
    }
    out += 'H';
}

void append_sgr(std::string& out, std::uint8_t attribute, const TerminalFeatures& features) {
    out += "\x1b[0";
    if (attribute != plain_attribute) {
        int foreground = attribute & 0x0F;
        int background = (attribute >> 4) & 0x07;
        if (features.colours) {
            if ((foreground & 0x08) != 0) {
                out += features.bright_colours ? ";9" : ";1;3";  // bright: aixterm 9x or bold
            } else {
                out += ";3";
            }
            out += ansi_colour[static_cast<std::size_t>(foreground & 0x07)];
            out += ";4";
            out += ansi_colour[static_cast<std::size_t>(background)];
        } else {
            if ((foreground & 0x08) != 0) {
                out += ";1";  // bold for the bright colours
            }
            if (background != 0) {
                out += ";7";  // reverse video for a light background
            }
        }
        if ((attribute & 0x80) != 0) {
            out += ";5";  // blink
        }
    }
    out += 'm';
}

}  // namespace ondrel::platform::terminal
