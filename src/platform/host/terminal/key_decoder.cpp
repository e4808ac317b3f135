// The key decoder: single bytes, ESC as Alt, CSI and SS3 sequences, UTF-8 text. Scan codes are
// those of the PC keyboard with the US layout, as the BIOS INT 16h service 00h gives them.
#include "platform/host/terminal/key_decoder.hpp"

#include <array>
#include <optional>

#include "platform/code_page_437.hpp"

namespace ondrel::platform::terminal {

namespace {

constexpr std::uint8_t escape = 0x1B;

// The scan code of the key that types each printable ASCII character (20h-7Eh), shifted or not.
constexpr std::array<std::uint8_t, 95> printable_scan = {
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
    return printable_scan[static_cast<std::size_t>('A' + letter_number - 1 - 0x20)];
}

// The modifiers of xterm's parameter m = 1 + (Shift 1 + Alt 2 + Ctrl 4 + Meta 8). Meta counts
// as Alt: the PC keyboard has no other.
struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

Modifiers modifiers_from_parameter(int m) {
    int bits = m >= 1 ? m - 1 : 0;
    return {(bits & 1) != 0, (bits & 2) != 0 || (bits & 8) != 0, (bits & 4) != 0};
}

// A grey key of the cursor block. The BIOS looks at Alt first, then Ctrl; Shift does not
// change these keys.
struct GreyKey {
    std::uint8_t plain;
    std::uint8_t ctrl;
    std::uint8_t alt;
};

constexpr GreyKey home{0x47, 0x77, 0x97};
constexpr GreyKey up{0x48, 0x8D, 0x98};
constexpr GreyKey page_up{0x49, 0x84, 0x99};
constexpr GreyKey left{0x4B, 0x73, 0x9B};
constexpr GreyKey centre{0x4C, 0x8F, 0x4C};  // keypad 5 with Num Lock off
constexpr GreyKey right{0x4D, 0x74, 0x9D};
constexpr GreyKey end{0x4F, 0x75, 0x9F};
constexpr GreyKey down{0x50, 0x91, 0xA0};
constexpr GreyKey page_down{0x51, 0x76, 0xA1};
constexpr GreyKey insert{0x52, 0x92, 0xA2};
constexpr GreyKey erase{0x53, 0x93, 0xA3};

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

DecodeStep complete(Key key, std::size_t length) {
    return {DecodeStatus::key, key, length};
}

DecodeStep dropped(std::size_t length) {
    return {DecodeStatus::ignored, {}, length};
}

constexpr DecodeStep need_more{DecodeStatus::need_more, {}, 0};

// The key of a final byte shared by the CSI and SS3 forms (cursor keys, Home, End, F1-F4).
std::optional<Key> cursor_final_key(std::uint8_t final_byte, Modifiers modifiers) {
    switch (final_byte) {
        case 'A':
            return grey_key(up, modifiers);
        case 'B':
            return grey_key(down, modifiers);
        case 'C':
            return grey_key(right, modifiers);
        case 'D':
            return grey_key(left, modifiers);
        case 'E':
            return grey_key(centre, modifiers);
        case 'H':
            return grey_key(home, modifiers);
        case 'F':
            return grey_key(end, modifiers);
        case 'P':
            return function_key(1, modifiers);
        case 'Q':
            return function_key(2, modifiers);
        case 'R':
            return function_key(3, modifiers);
        case 'S':
            return function_key(4, modifiers);
        default:
            return std::nullopt;
    }
}

// The "CSI n ~" keys (VT220, xterm, rxvt, tmux, the Linux console).
std::optional<Key> tilde_key(int number, Modifiers modifiers) {
    switch (number) {
        case 1:
        case 7:
            return grey_key(home, modifiers);
        case 2:
            return grey_key(insert, modifiers);
        case 3:
            return grey_key(erase, modifiers);
        case 4:
        case 8:
            return grey_key(end, modifiers);
        case 5:
            return grey_key(page_up, modifiers);
        case 6:
            return grey_key(page_down, modifiers);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return function_key(number - 10, modifiers);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return function_key(number - 11, modifiers);
        case 23:
        case 24:
            return function_key(number - 12, modifiers);
        default:
            return std::nullopt;
    }
}

// The keypad in application mode (SS3 p-y and the operators): keys with a character.
std::optional<Key> keypad_key(std::uint8_t final_byte) {
    static constexpr std::array<std::uint8_t, 10> digit_scan = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                                0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (final_byte >= 'p' && final_byte <= 'y') {
        auto digit = static_cast<std::uint8_t>(final_byte - 'p');
        return Key{static_cast<std::uint8_t>('0' + digit), digit_scan[digit]};
    }
    switch (final_byte) {
        case 'M':
            return Key{0x0D, 0x1C};
        case 'j':
            return Key{'*', 0x37};
        case 'k':
            return Key{'+', 0x4E};
        case 'l':
            return Key{',', 0x33};
        case 'm':
            return Key{'-', 0x4A};
        case 'n':
            return Key{'.', 0x53};
        case 'o':
            return Key{'/', 0x35};
        case 'X':
            return Key{'=', 0x0D};
        default:
            return std::nullopt;
    }
}

// Longest sequence we wait for; anything longer is no key of ours and is dropped.
constexpr std::size_t longest_sequence = 32;

struct Parameters {
    std::array<int, 4> values{};
    std::size_t count = 0;
    bool private_marker = false;  // "<", "=", ">" or "?" first: reports, not keys
    bool sub_parameters = false;  // ":" inside
};

Parameters parse_parameters(std::string_view text) {
    Parameters parameters;
    if (text.empty()) {
        return parameters;
    }
    if (text.front() >= 0x3C) {
        parameters.private_marker = true;
        return parameters;
    }
    parameters.count = 1;
    for (char c : text) {
        if (c == ';') {
            if (parameters.count < parameters.values.size()) {
                ++parameters.count;
            }
        } else if (c == ':') {
            parameters.sub_parameters = true;
        } else if (c >= '0' && c <= '9') {
            int& value = parameters.values[parameters.count - 1];
            value = value > 9999 ? value : value * 10 + (c - '0');
        } else {
            parameters.private_marker = true;
        }
    }
    return parameters;
}

// ESC [ ... : bytes[0..1] are ESC [.
DecodeStep decode_csi(std::string_view bytes, bool settled) {
    // The Linux console's F1-F5: ESC [ [ A ... ESC [ [ E.
    if (bytes.size() >= 3 && bytes[2] == '[') {
        if (bytes.size() < 4) {
            return settled ? dropped(3) : need_more;
        }
        auto letter = static_cast<std::uint8_t>(bytes[3]);
        if (letter >= 'A' && letter <= 'E') {
            return complete(function_key(letter - 'A' + 1, {}), 4);
        }
        return dropped(letter >= 0x40 && letter <= 0x7E ? 4 : 3);
    }
    std::size_t i = 2;
    while (i < bytes.size() && i < longest_sequence) {
        auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte == '$' && i > 2) {
            break;  // rxvt's Shift form of the tilde keys ends in "$"
        }
        if (byte >= 0x40 && byte <= 0x7E) {
            break;
        }
        if (byte < 0x20 || byte > 0x3F) {
            // Not a byte of a control sequence: the sequence is broken; drop what came before.
            return dropped(i);
        }
        ++i;
    }
    if (i >= longest_sequence) {
        return dropped(i);
    }
    if (i >= bytes.size()) {
        if (!settled) {
            return need_more;
        }
        // ESC [ alone is Alt+[; a cut-off sequence is no key.
        return bytes.size() == 2 ? complete({0, 0x1A}, 2) : dropped(bytes.size());
    }
    auto final_byte = static_cast<std::uint8_t>(bytes[i]);
    std::size_t length = i + 1;
    std::string_view body = bytes.substr(2, i - 2);
    std::size_t intermediates = body.find_first_of(" !\"#$%&'()*+,-./");
    if (intermediates != std::string_view::npos) {
        return dropped(length);
    }
    Parameters parameters = parse_parameters(body);
    if (parameters.private_marker || parameters.sub_parameters) {
        return dropped(length);
    }
    Modifiers modifiers =
        modifiers_from_parameter(parameters.count >= 2 ? parameters.values[1] : 1);
    std::optional<Key> key;
    switch (final_byte) {
        case '~':
            key = tilde_key(parameters.values[0], modifiers);
            break;
        case '$':
            key = tilde_key(parameters.values[0], {true, false, false});
            break;
        case '^':
            key = tilde_key(parameters.values[0], {false, false, true});
            break;
        case '@':
            key = tilde_key(parameters.values[0], {true, false, true});
            break;
        case 'Z':
            key = Key{0, 0x0F};
            break;  // Shift+Tab
        case 'a':
        case 'b':
        case 'c':
        case 'd':  // rxvt's Shift+arrows; Shift does not change the grey keys
            key = cursor_final_key(static_cast<std::uint8_t>(final_byte - 'a' + 'A'), {});
            break;
        default:
            key = cursor_final_key(final_byte, modifiers);
            break;
    }
    return key ? complete(*key, length) : dropped(length);
}

// ESC O ... : bytes[0..1] are ESC O. Old xterms put the modifier digit between O and the final.
DecodeStep decode_ss3(std::string_view bytes, bool settled) {
    std::size_t i = 2;
    while (i < bytes.size() && i < 4 && bytes[i] >= '0' && bytes[i] <= '9') {
        ++i;
    }
    if (i >= bytes.size()) {
        if (!settled) {
            return need_more;
        }
        return bytes.size() == 2 ? complete({0, 0x18}, 2) : dropped(bytes.size());  // Alt+O
    }
    auto final_byte = static_cast<std::uint8_t>(bytes[i]);
    if (final_byte < 0x40 || final_byte > 0x7E) {
        return dropped(i);
    }
    int m = i > 2 ? 0 : 1;
    for (std::size_t d = 2; d < i; ++d) {
        m = m * 10 + (bytes[d] - '0');
    }
    Modifiers modifiers = modifiers_from_parameter(m);
    std::optional<Key> key = keypad_key(final_byte);
    if (!key && final_byte >= 'a' && final_byte <= 'd') {
        // rxvt's Ctrl+arrows.
        key = cursor_final_key(static_cast<std::uint8_t>(final_byte - 'a' + 'A'),
                               {false, false, true});
    }
    if (!key) {
        key = cursor_final_key(final_byte, modifiers);
    }
    return key ? complete(*key, i + 1) : dropped(i + 1);
}

// ESC followed by one key: that key with Alt held, as the BIOS gives it.
std::optional<Key> alt_key(std::uint8_t byte) {
    if (byte >= 0x20 && byte < 0x7F) {
        std::uint8_t scan = printable_scan[byte - 0x20];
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

DecodeStep decode_escape(std::string_view bytes, bool settled) {
    if (bytes.size() == 1) {
        return settled ? complete({escape, 0x01}, 1) : need_more;
    }
    auto next = static_cast<std::uint8_t>(bytes[1]);
    if (next == '[') {
        return decode_csi(bytes, settled);
    }
    if (next == 'O') {
        return decode_ss3(bytes, settled);
    }
    if (auto key = alt_key(next)) {
        return complete(*key, 2);
    }
    // ESC before anything else (another ESC, a character beyond ASCII) is the Esc key itself.
    return complete({escape, 0x01}, 1);
}

DecodeStep decode_text(std::string_view bytes, bool settled) {
    Utf8Step step = decode_utf8(bytes);
    switch (step.status) {
        case Utf8Status::incomplete:
            return settled ? dropped(1) : need_more;
        case Utf8Status::invalid:
            return dropped(step.length);
        case Utf8Status::character:
            break;
    }
    // A character typed through the code page has no key of its own: scan code 0, as the BIOS
    // gives a code composed with Alt and the keypad. The glyphs of the control codes (a pasted
    // "♪" is code 0Dh) are dropped: typed text must never act as Enter, Backspace or Esc.
    if (auto code = unicode_to_cp437(step.character); code && *code >= 0x20) {
        return complete({*code, 0}, step.length);
    }
    return dropped(step.length);
}

}  // namespace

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
        return {byte, printable_scan[byte - 0x20]};
    }
    return {0, 0};
}

DecodeStep decode_key(std::string_view bytes, bool settled) {
    if (bytes.empty()) {
        return need_more;
    }
    auto first = static_cast<std::uint8_t>(bytes[0]);
    if (first == escape) {
        return decode_escape(bytes, settled);
    }
    if (first < 0x80) {
        return complete(key_for_byte(first), 1);
    }
    return decode_text(bytes, settled);
}

}  // namespace ondrel::platform::terminal
