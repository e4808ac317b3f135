// The terminal's key decoder: the bytes a terminal sends for its keys, turned into BIOS keys
// (character code, scan code). It is a pure function over bytes; the caller keeps the bytes
// that are not yet used and calls again.
//
// Handled: the xterm / ECMA-48 sequences of the cursor block, the keypad and the function keys
// in both CSI (ESC [) and SS3 (ESC O) form whatever mode the terminal is in, with xterm's
// modifier parameter (Shift, Alt, Ctrl); the rxvt and Linux console variants; ESC followed by
// a key as Alt; control bytes as their Ctrl+letter keys; UTF-8 text mapped to code page 437.
// Keys that have no character (cursor and function keys) have code 0 and their BIOS scan code.
//
// A terminal whose terminfo entry names other sequences for its keys (the Linux console's
// keypad 5, the ANSI console's Insert, the function keys of the BSD and Sun consoles, ...)
// gives them as a table, read once at start; its sequences come before the common forms.
//
// A lone ESC cannot be told from the start of a sequence by the bytes alone: the caller waits a
// short while for more bytes and then asks again with `settled`, and the ESC is the Esc key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/keyboard.hpp"

namespace ondrel::platform::terminal {

enum class DecodeStatus : std::uint8_t {
    key,        // `key` is complete; `length` bytes were used
    need_more,  // the bytes are the start of a key; wait for more (length 0)
    ignored,    // `length` bytes form no key (an unknown or broken sequence, a character
                // the code page cannot show, invalid UTF-8) and are dropped
};

struct DecodeStep {
    DecodeStatus status = DecodeStatus::need_more;
    Key key;
    std::size_t length = 0;
};

// A sequence the user's terminal sends for a key, and that key.
struct KeySequence {
    std::string bytes;
    Key key;
};
using KeyTable = std::span<const KeySequence>;

// Decodes the first key of bytes. With `settled` no more bytes are coming soon (the wait after
// an incomplete sequence ran out, or the input ended): the bytes are then taken as the keys
// they begin with, and need_more is never answered for non-empty bytes.
DecodeStep decode_key(std::string_view bytes, bool settled = false, KeyTable table = {});

}  // namespace ondrel::platform::terminal
