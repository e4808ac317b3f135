// The keys of the PC keyboard (US layout) as the BIOS keyboard service gives them: character
// code and scan code, with the BIOS's rules for Shift, Ctrl and Alt. Pure data and rules,
// used by the key decoder and by the key table built from terminfo.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/keyboard.hpp"

namespace ondrel::platform::terminal {

struct Modifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// The modifiers of xterm's parameter m = 1 + (Shift 1 + Alt 2 + Ctrl 4 + Meta 8). Meta counts
// as Alt: the PC keyboard has no other.
Modifiers modifiers_from_parameter(int m);

// A grey key of the cursor block: its scan codes plain, with Ctrl and with Alt.
struct GreyKey {
    std::uint8_t plain;
    std::uint8_t ctrl;
    std::uint8_t alt;
};

namespace grey {
inline constexpr GreyKey home{0x47, 0x77, 0x97};
inline constexpr GreyKey up{0x48, 0x8D, 0x98};
inline constexpr GreyKey page_up{0x49, 0x84, 0x99};
inline constexpr GreyKey left{0x4B, 0x73, 0x9B};
inline constexpr GreyKey centre{0x4C, 0x8F, 0x4C};  // keypad 5 with Num Lock off
inline constexpr GreyKey right{0x4D, 0x74, 0x9D};
inline constexpr GreyKey end{0x4F, 0x75, 0x9F};
inline constexpr GreyKey down{0x50, 0x91, 0xA0};
inline constexpr GreyKey page_down{0x51, 0x76, 0xA1};
inline constexpr GreyKey insert{0x52, 0x92, 0xA2};
inline constexpr GreyKey erase{0x53, 0x93, 0xA3};
}  // namespace grey

// The BIOS looks at Alt first, then Ctrl; Shift does not change these keys.
Key grey_key(const GreyKey& key, Modifiers modifiers);

// Function key n (1-12): code 0 and the scan code of its modifier column.
Key function_key(int n, Modifiers modifiers);

// The scan code of the key that types a printable ASCII character (20h-7Eh).
std::uint8_t printable_scan(std::uint8_t character);

// The key of a single byte as the keyboard gives it: printable ASCII with its key's scan code,
// control bytes as Ctrl+letter, DEL and BS as Backspace, CR as Enter, TAB as Tab, ESC as Esc.
// Bytes 80h-FFh have no key of their own (code 0, scan 0).
Key key_for_byte(std::uint8_t byte);

// The key typed with Alt held whose byte followed an ESC; none for a byte no key gives.
std::optional<Key> alt_key(std::uint8_t byte);

}  // namespace ondrel::platform::terminal
