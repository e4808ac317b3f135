// The keys a child program gets while it runs on the user's terminal. The user's terminal is
// never switched into the modes the child asks for (a dropped link would leave them behind):
// the child's mode switches reach only its own terminal, the emulator, and each key the user
// types is encoded again, as the emulator's terminal would send it in those modes — the cursor
// keys (application cursor keys, DECCKM), the keypad (keypad transmit, DECKPAM), Home, End and
// the function keys in the forms of the terminfo entry of the TERM the child gets. Text and
// control keys go on as they were typed.
//
// A child that asks for bracketed paste or for mouse reports does not get them: the user's
// terminal is not asked for them either, so a paste arrives as typed keys and the mouse stays
// the terminal's own (for selecting and copying), as on a terminal without those features.
// Sequences from the user's terminal that are no key are dropped.
#pragma once

#include <string>
#include <string_view>

namespace ondrel::platform {

// The key modes the child has set on its terminal.
struct ChildKeyModes {
    bool application_cursor = false;  // DECCKM (CSI ? 1 h)
    bool application_keypad = false;  // DECKPAM (ESC =)
};

class ChildKeys {
  public:
    ChildKeys() = default;
    virtual ~ChildKeys() = default;
    ChildKeys(const ChildKeys&) = delete;
    ChildKeys& operator=(const ChildKeys&) = delete;

    // A child starts whose terminal is named term (its TERM; empty when it has none).
    virtual void start_child(const std::string& term) = 0;
    // The bytes for the child for what the user typed. The start of a sequence is kept until
    // it is complete, or until settled (no more bytes came within a short wait).
    virtual std::string encode(std::string_view typed, const ChildKeyModes& modes,
                               bool settled) = 0;
    // Bytes are kept that wait for more.
    virtual bool waiting() const = 0;
};

}  // namespace ondrel::platform
