// The headless keyboard: keys from standard input when it is not a terminal.
//
// LF, CR LF and a lone CR are Enter; UTF-8 text is mapped to code page 437 (characters the
// code page cannot hold are dropped, and so are the glyphs of the control codes); every other
// byte is the key of that byte (ESC is Esc, DEL and BS are Backspace). No escape sequences are
// decoded. A last line without a line end is ended by the end of the input (it runs, as a
// shell runs it); then the end of the input ends the program as "exit" does.
#pragma once

#include <optional>
#include <string>

#include "platform/keyboard.hpp"
#include "platform/video.hpp"

namespace ondrel::platform::terminal {

class HeadlessKeyboard : public Keyboard {
  public:
    // Before waiting for input the video shows what it has (the transcript so far).
    HeadlessKeyboard(int input_fd, Video& video);

    bool key_available() override;
    std::optional<Key> read_key() override;

  private:
    struct Next {
        std::optional<Key> key;  // none: more bytes are needed, or none are left
        std::size_t length = 0;  // bytes of pending_ the key takes, from used_ on
    };
    // The next key from the bytes read so far, nothing taken.
    Next next_key() const;
    // The next key, taken.
    std::optional<Key> take_key();
    // Reads more input, waiting when block; false when nothing more came.
    bool read_more(bool block);

    int input_fd_;
    Video& video_;
    std::string pending_;
    std::size_t used_ = 0;
    bool ended_ = false;
    bool line_open_ = false;  // a key was taken since the last Enter
};

}  // namespace ondrel::platform::terminal
