// The key decoder: single bytes, ESC as Alt, CSI and SS3 sequences, UTF-8 text. Scan codes are
// those of the PC keyboard with the US layout, as the BIOS INT 16h service 00h gives them.
#include "platform/host/terminal/key_decoder.hpp"

#include <array>
#include <optional>
#include <utility>

#include "platform/code_page_437.hpp"
#include "platform/host/terminal/bios_keys.hpp"

namespace ondrel::platform::terminal {

namespace {

constexpr std::uint8_t escape = 0x1B;

DecodeStep complete(Key key, std::size_t length) {
    return {DecodeStatus::key, key, length};
}

DecodeStep dropped(std::size_t length) {
    return {DecodeStatus::ignored, {}, length};
}

constexpr DecodeStep need_more{DecodeStatus::need_more, {}, 0};

// The key of a final byte shared by the CSI and SS3 forms (cursor keys, Home, End, F1-F4),
// and the forms only some terminals send: the Linux console's keypad 5 (CSI G), the ANSI and
// SCO consoles' Insert (CSI L).
struct FinalKey {
    char final_byte;
    const GreyKey* grey;  // a grey key, or
    int function;         // function key number
};
constexpr std::array<FinalKey, 13> final_keys = {{
    {'A', &grey::up, 0},
    {'B', &grey::down, 0},
    {'C', &grey::right, 0},
    {'D', &grey::left, 0},
    {'E', &grey::centre, 0},
    {'G', &grey::centre, 0},
    {'H', &grey::home, 0},
    {'F', &grey::end, 0},
    {'L', &grey::insert, 0},
    {'P', nullptr, 1},
    {'Q', nullptr, 2},
    {'R', nullptr, 3},
    {'S', nullptr, 4},
}};

std::optional<Key> cursor_final_key(std::uint8_t final_byte, Modifiers modifiers) {
    for (const FinalKey& entry : final_keys) {
        if (static_cast<std::uint8_t>(entry.final_byte) == final_byte) {
            return entry.grey != nullptr ? grey_key(*entry.grey, modifiers)
                                         : function_key(entry.function, modifiers);
        }
    }
    return std::nullopt;
}

// The "CSI n ~" keys (VT220, xterm, rxvt, tmux, the Linux console). The VT220's F13-F20 are
// what the Linux console and rxvt send for Shift+F3 to Shift+F10 (their F11 and F12 being
// Shift+F1 and Shift+F2).
struct TildeKey {
    int number;
    const GreyKey* grey;  // a grey key, or
    int function;         // function key number
    bool shifted = false;
};
constexpr std::array<TildeKey, 28> tilde_keys = {{
    {1, &grey::home, 0},     {7, &grey::home, 0},      {2, &grey::insert, 0},
    {3, &grey::erase, 0},    {4, &grey::end, 0},       {8, &grey::end, 0},
    {5, &grey::page_up, 0},  {6, &grey::page_down, 0}, {11, nullptr, 1},
    {12, nullptr, 2},        {13, nullptr, 3},         {14, nullptr, 4},
    {15, nullptr, 5},        {17, nullptr, 6},         {18, nullptr, 7},
    {19, nullptr, 8},        {20, nullptr, 9},         {21, nullptr, 10},
    {23, nullptr, 11},       {24, nullptr, 12},        {25, nullptr, 3, true},
    {26, nullptr, 4, true},  {28, nullptr, 5, true},   {29, nullptr, 6, true},
    {31, nullptr, 7, true},  {32, nullptr, 8, true},   {33, nullptr, 9, true},
    {34, nullptr, 10, true},
}};

std::optional<Key> tilde_key(int number, Modifiers modifiers) {
    for (const TildeKey& entry : tilde_keys) {
        if (entry.number == number) {
            if (entry.grey != nullptr) {
                return grey_key(*entry.grey, modifiers);
            }
            modifiers.shift = modifiers.shift || entry.shifted;
            return function_key(entry.function, modifiers);
        }
    }
    return std::nullopt;
}

// The keypad in application mode (SS3 p-y and the operators): keys with a character.
std::optional<Key> keypad_key(std::uint8_t final_byte) {
    static constexpr std::array<std::uint8_t, 10> digit_scan = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                                0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (final_byte >= 'p' && final_byte <= 'y') {
        auto digit = static_cast<std::uint8_t>(final_byte - 'p');
        return Key{static_cast<std::uint8_t>('0' + digit), digit_scan[digit]};
    }
    static constexpr std::array<std::pair<char, Key>, 8> operators = {{
        {'M', {0x0D, 0x1C}},
        {'j', {'*', 0x37}},
        {'k', {'+', 0x4E}},
        {'l', {',', 0x33}},
        {'m', {'-', 0x4A}},
        {'n', {'.', 0x53}},
        {'o', {'/', 0x35}},
        {'X', {'=', 0x0D}},
    }};
    for (const auto& [final_char, key] : operators) {
        if (static_cast<std::uint8_t>(final_char) == final_byte) {
            return key;
        }
    }
    return std::nullopt;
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

// The Linux console's F1-F5: ESC [ [ A ... ESC [ [ E; bytes[0..2] are ESC [ [.
DecodeStep decode_linux_function(std::string_view bytes, bool settled) {
    if (bytes.size() < 4) {
        return settled ? dropped(3) : need_more;
    }
    auto letter = static_cast<std::uint8_t>(bytes[3]);
    if (letter >= 'A' && letter <= 'E') {
        return complete(function_key(letter - 'A' + 1, {}), 4);
    }
    return dropped(letter >= 0x40 && letter <= 0x7E ? 4 : 3);
}

// The key of a whole control sequence by its final byte and parameters.
std::optional<Key> csi_key(std::uint8_t final_byte, const Parameters& parameters) {
    const Modifiers modifiers =
        modifiers_from_parameter(parameters.count >= 2 ? parameters.values[1] : 1);
    switch (final_byte) {
        case '~':
            return tilde_key(parameters.values[0], modifiers);
        case '$':  // rxvt's Shift, Ctrl and Ctrl+Shift forms of the tilde keys
            return tilde_key(parameters.values[0], {.shift = true});
        case '^':
            return tilde_key(parameters.values[0], {.ctrl = true});
        case '@':
            return tilde_key(parameters.values[0], {.shift = true, .ctrl = true});
        case 'Z':
            return Key{0, 0x0F};  // Shift+Tab
        case 'a':
        case 'b':
        case 'c':
        case 'd':  // rxvt's Shift+arrows; Shift does not change the grey keys
            return cursor_final_key(static_cast<std::uint8_t>(final_byte - 'a' + 'A'), {});
        default:
            return cursor_final_key(final_byte, modifiers);
    }
}

// ESC [ ... : bytes[0..1] are ESC [.
DecodeStep decode_csi(std::string_view bytes, bool settled) {
    if (bytes.size() >= 3 && bytes[2] == '[') {
        return decode_linux_function(bytes, settled);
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
    const std::size_t length = i + 1;
    std::string_view body = bytes.substr(2, i - 2);
    if (body.find_first_of(" !\"#$%&'()*+,-./") != std::string_view::npos) {
        return dropped(length);  // intermediate bytes: no key sequence
    }
    Parameters parameters = parse_parameters(body);
    if (parameters.private_marker || parameters.sub_parameters) {
        return dropped(length);
    }
    std::optional<Key> key = csi_key(static_cast<std::uint8_t>(bytes[i]), parameters);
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

// The longest sequence of the table that begins bytes; and whether bytes could still become
// a longer one of its sequences.
struct TableMatch {
    const KeySequence* sequence = nullptr;
    bool longer_possible = false;
};

TableMatch match_table(std::string_view bytes, KeyTable table) {
    TableMatch match;
    for (const KeySequence& entry : table) {
        const std::string_view known(entry.bytes);
        if (known.empty()) {
            continue;
        }
        if (bytes.starts_with(known)) {
            if (match.sequence == nullptr || known.size() > match.sequence->bytes.size()) {
                match.sequence = &entry;
            }
        } else if (known.size() > bytes.size() && known.starts_with(bytes)) {
            match.longer_possible = true;
        }
    }
    return match;
}

}  // namespace

DecodeStep decode_key(std::string_view bytes, bool settled, KeyTable table) {
    if (bytes.empty()) {
        return need_more;
    }
    // The user's terminal's own sequences come first: where they differ from the common forms
    // below, they are what its keys send.
    if (!table.empty()) {
        TableMatch match = match_table(bytes, table);
        if (match.longer_possible && !settled) {
            return need_more;
        }
        if (match.sequence != nullptr) {
            return complete(match.sequence->key, match.sequence->bytes.size());
        }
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
