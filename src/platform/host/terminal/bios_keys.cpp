// The PC keyboard's keys as the BIOS gives them. See bios_keys.hpp.
#include "platform/host/terminal/bios_keys.hpp"

#include <array>

namespace ondrel::platform::terminal {

namespace {

// The scan code of the key that types each printable ASCII character (20h-7Eh), shifted or not.
constexpr std::array<std::uint8_t, 95> printable_scans = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

std::uint8_t letter_scan(std::uint8_t letter_number) {  // 1 = A ... 26 = Z
    return printable_scans[static_cast<std::size_t>('A' + letter_number - 1 - 0x20)];
}

}  // namespace

Modifiers modifiers_from_parameter(int m) {
    int bits = m >= 1 ? m - 1 : 0;
    return {(bits & 1) != 0, (bits & 2) != 0 || (bits & 8) != 0, (bits & 4) != 0};
}

Key grey_key(const GreyKey& key, Modifiers modifiers) {
    if (modifiers.alt) {
        return {0, key.alt};
    }
    return {0, modifiers.ctrl ? key.ctrl : key.plain};
}

// Function key n (1-12): code 0 and the scan code of its modifier column.
Key function_key(int n, Modifiers modifiers) {
    if (n >= 11) {
        auto offset = static_cast<std::uint8_t>(n - 11);
        std::uint8_t base = modifiers.alt     ? 0x8B
                            : modifiers.ctrl  ? 0x89
                            : modifiers.shift ? 0x87
                                              : 0x85;
        return {0, static_cast<std::uint8_t>(base + offset)};
    }
    auto offset = static_cast<std::uint8_t>(n - 1);
    std::uint8_t base = modifiers.alt     ? 0x68
                        : modifiers.ctrl  ? 0x5E
                        : modifiers.shift ? 0x54
                                          : 0x3B;
    return {0, static_cast<std::uint8_t>(base + offset)};
}

std::uint8_t printable_scan(std::uint8_t character) {
    return printable_scans[static_cast<std::size_t>(character - 0x20)];
}

std::optional<Key> alt_key(std::uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F) {
        std::uint8_t scan = printable_scan(byte);
        if (byte == ' ') {
            return Key{' ', scan};
        }
        if (scan >= 0x02 && scan <= 0x0D) {
            return Key{0, static_cast<std::uint8_t>(scan + 0x76)};  // the top row: 78h-83h
        }
        return Key{0, scan};
    }
    switch (byte) {
        case 0x7F:
        case 0x08:
            return Key{0, 0x0E};  // Alt+Backspace
        case 0x09:
            return Key{0, 0xA5};  // Alt+Tab
        case 0x0D:
            return Key{0, 0x1C};  // Alt+Enter
        default:
            break;
    }
    if (byte >= 1 && byte <= 26) {
        return Key{0, letter_scan(byte)};  // Ctrl+Alt+letter: the BIOS takes Alt first
    }
    return std::nullopt;
}

Key key_for_byte(std::uint8_t byte) {
    switch (byte) {
        case 0x00:
            return {0x00, 0x03};  // Ctrl+@ (Ctrl+2)
        case 0x08:
        case 0x7F:
            return {0x08, 0x0E};  // Backspace; terminals send DEL for it
        case 0x09:
            return {0x09, 0x0F};
        case 0x0D:
            return {0x0D, 0x1C};
        case 0x1B:
            return {0x1B, 0x01};
        case 0x1C:
            return {0x1C, 0x2B};  // Ctrl+backslash
        case 0x1D:
            return {0x1D, 0x1B};  // Ctrl+]
        case 0x1E:
            return {0x1E, 0x07};  // Ctrl+^
        case 0x1F:
            return {0x1F, 0x0C};  // Ctrl+_
        default:
            break;
    }
    if (byte < 0x1B) {
        return {byte, letter_scan(byte)};
    }
    if (byte < 0x7F) {
        return {byte, printable_scan(byte)};
    }
    return {0, 0};
}

}  // namespace ondrel::platform::terminal
