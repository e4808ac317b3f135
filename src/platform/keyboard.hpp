// The BIOS keyboard service: is a key waiting, and read a key as (character code, scan code).
// Keys that have no character (cursor keys, function keys) have code 0 and their BIOS scan code.
#pragma once

#include <cstdint>
#include <optional>

namespace ondrel::platform {

struct Key {
    std::uint8_t code = 0;
    std::uint8_t scan = 0;
    friend bool operator==(const Key&, const Key&) = default;
};

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // True when read_key would answer at once (the input-waiting bit of the CON device).
    virtual bool key_available() = 0;
    // Waits for the next key. No value means the input has ended for good (standard input
    // closed in headless mode, or the end of a test's key script): the program ends as "exit".
    virtual std::optional<Key> read_key() = 0;
};

}  // namespace ondrel::platform
