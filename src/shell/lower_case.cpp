#include "shell/lower_case.hpp"

#include <array>

namespace ondrel::shell {

namespace {

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    for (int code = 0; code < 256; ++code) {
        table[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(code);
    }
    for (int code = 'A'; code <= 'Z'; ++code) {
        table[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(code + 0x20);
    }
    // The accented capitals that have a small letter of their own in code page 437; the others
    // (the AE ligature 92h, the Greek capitals) stay as they are.
    table[0x8E] = 0x84;  // A diaeresis
    table[0x99] = 0x94;  // O diaeresis
    table[0x9A] = 0x81;  // U diaeresis
    table[0x90] = 0x82;  // E acute
    table[0xA5] = 0xA4;  // N tilde
    table[0x8F] = 0x86;  // A ring
    table[0x80] = 0x87;  // C cedilla
    return table;
}

constexpr std::array<std::uint8_t, 256> lower_table = make_table();

}  // namespace

std::uint8_t lower_case_code(std::uint8_t code) {
    return lower_table[code];
}

runtime::Text lower_case(const runtime::Text& text) {
    runtime::Text lowered(text);
    for (char& c : lowered) {
        c = static_cast<char>(lower_case_code(static_cast<std::uint8_t>(c)));
    }
    return lowered;
}

}  // namespace ondrel::shell
