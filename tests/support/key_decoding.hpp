// Decoding byte strings into keys as the host loop does, whole or one byte at a time, and a
// table of cases checked both ways: the means of the key decoder's tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/terminal/key_decoder.hpp"

namespace ondrel::testing {

using Keys = std::vector<platform::Key>;

// Decodes a whole byte string as the host loop does: the input is settled at its end.
Keys decode_all(std::string_view bytes);

// The bytes given one at a time, never settled until the end: what a slow line delivers.
Keys decode_byte_by_byte(std::string_view bytes);

// The keys as scan and character codes in hex, for comparisons that show every key.
std::string describe(const Keys& keys);

struct KeyCase {
    const char* name;
    std::string bytes;
    Keys keys;
};

// Each case's bytes decode to its keys, whole and byte by byte.
void check_cases(const std::vector<KeyCase>& cases);

}  // namespace ondrel::testing
