// Copies of a few bytes (a DOS name, the cell of a listing) made in place: for so few bytes
// the call into the library's memcpy costs more than the copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ondrel::platform {

// Copies length bytes, from sizeof(Word) to twice that many, as two words that overlap as
// needed.
template <typename Word>
void copy_two_words(char* to, const char* from, std::size_t length) {
    Word head = 0;
    Word tail = 0;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + length - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + length - sizeof tail, &tail, sizeof tail);
}

// Copies length bytes, at most sixteen, by fixed-size copies.
inline void copy_short(char* to, const char* from, std::size_t length) {
    if (length >= 8) {
        copy_two_words<std::uint64_t>(to, from, length);
    } else if (length >= 4) {
        copy_two_words<std::uint32_t>(to, from, length);
    } else if (length > 0) {
        const char first = from[0];
        const char middle = from[length / 2];
        const char last = from[length - 1];
        to[0] = first;
        to[length / 2] = middle;
        to[length - 1] = last;
    }
}

}  // namespace ondrel::platform
