/*
 * Packs text into a counted command tail and reads it back by that count.
 */
#include "platform/process.hpp"

#include <algorithm>
#include <cstdint>

namespace ondrel::platform {

CommandTail::CommandTail(std::string_view text) {
    text = text.substr(0, std::min(text.size(), max_text_length));
    bytes_.reserve(text.size() + 2);
    // The cut above keeps this within one byte, even a signed one.
    bytes_.push_back(static_cast<char>(text.size()));
    bytes_.append(text);
    bytes_.push_back('\r');
}

std::string_view CommandTail::text() const {
    return std::string_view(bytes_).substr(1, static_cast<std::uint8_t>(bytes_[0]));
}

}  // namespace ondrel::platform
