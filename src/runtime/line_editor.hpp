// The line editor behind console_read_field: a model that owns the typed codes (at most 255)
// and draws only through the console. Enter ends the entry; Backspace and Left arrow erase the
// last code, Esc the whole entry; every other key is stored and echoed as its glyph. The field
// rule then takes one field out of the typed codes.
#pragma once

#include <cstddef>

#include "platform/keyboard.hpp"
#include "runtime/console.hpp"
#include "runtime/text.hpp"

namespace ondrel::runtime {

// The prompt, then the line editor; the field of the typed line. Throws InputEnded when the
// keyboard input has ended.
Text console_read_field(Console& console, const Text& prompt);

class LineEditor {
  public:
    static constexpr std::size_t capacity = 255;

    explicit LineEditor(Console& console) : console_(console) {}

    // Stores and echoes the code; a code beyond the capacity is ignored without a signal.
    void append_code(std::uint8_t code);
    // Removes the last code and blanks its cell; nothing when the entry is empty.
    void erase_last();
    void erase_all();
    // Acts on one key; true when it was Enter, which ends the entry.
    bool handle_key(platform::Key key);

    const Text& typed() const { return typed_; }

  private:
    Console& console_;
    Text typed_;
};

// The one field of a typed line: leading blanks (space, tab, line feed) dropped; a leading
// double quote gives the text up to the next one (commas included); otherwise the text up to
// the first comma, trailing blanks kept. The rest of the line is dropped.
Text take_field(const Text& typed);

}  // namespace ondrel::runtime
