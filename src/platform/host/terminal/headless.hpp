// The headless front end, used when standard input or standard output is not a terminal: it
// is how the shell is scripted and measured.
//
// Keys come from standard input: LF, CR LF and a lone CR are Enter; UTF-8 text is mapped to
// code page 437 (characters the code page cannot hold are dropped, and so are the glyphs of
// the control codes); every other byte is the key of that byte (ESC is Esc, DEL and BS are
// Backspace). No escape sequences are decoded. A last line without a line end is ended by the
// end of the input (it runs, as a shell runs it); then the end of the input ends the program
// as "exit" does.
//
// Standard output receives the transcript: each row as it leaves the screen (scrolled out of
// the text window, or cleared), and at the end the final screen's rows down to the last one
// that is not blank; each row in UTF-8 with its trailing blanks removed and one LF. The
// transcript is written out before every wait for input, at most flush_interval_ms after a
// row while output goes on, and at the end.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/keyboard.hpp"
#include "platform/video.hpp"

namespace ondrel::platform::terminal {

// A row of cells as a transcript line: the glyphs in UTF-8, trailing blanks removed, no LF.
std::string transcript_line(std::span<const Cell> row);

class HeadlessVideo : public Video, private RowObserver {
  public:
    static constexpr int flush_interval_ms = 30;

    HeadlessVideo(int width, int height, int output_fd);
    ~HeadlessVideo() override;

    void changed() override;
    void show_now() override;
    // The final screen goes to the transcript, and all of it out.
    void finish();

  private:
    void row_leaving(std::span<const Cell> row) override;
    void flush();

    int output_fd_;
    std::string transcript_;
    std::chrono::steady_clock::time_point last_flush_{};
    bool finished_ = false;
    bool gone_ = false;
};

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
