// The user's terminal for the length of the run: raw mode, its size, writing to it, and putting
// it back on every way out.
//
// Raw mode makes every key a key: no echo, no line editing, no signals from the keyboard, no
// flow control, no CR/LF translation, so Ctrl+C, Ctrl+Z and Ctrl+S arrive as the bytes 3, 26
// and 19 and Enter as 13. The terminal is put back (its own modes, then plain attribute,
// whole-screen scrolling and a visible cursor below the last screen):
//   - at the normal end and after a fatal error, by the front end's finish;
//   - when the program is ended from outside (SIGTERM, SIGHUP, SIGINT, SIGQUIT): the terminal
//     is put back (and a transcript file written, set_ending_record) and the signal then takes
//     its ordinary course, ending the process. Nothing is lost by that: every write of the
//     shell has already reached its file;
//   - on a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), before the signal's earlier
//     handling (the default, or a sanitizer's report) goes on;
//   - when stopped from outside (SIGTSTP): put back while stopped, raw again and redrawn on
//     continuing (SIGCONT, also after a SIGSTOP);
//   - by exit() from anywhere, through an exit handler.
// The signal handlers do only async-signal-safe work: tcsetattr and one write of bytes made
// ready beforehand. A resize (SIGWINCH) only sets a flag and wakes the keyboard's wait.
//
// One session exists at a time.
#pragma once

#include <optional>
#include <string_view>

#include "platform/host/processes/ending_signals.hpp"
#include "platform/host/terminal/terminal_renderer.hpp"

namespace ondrel::platform::terminal {

struct TerminalSize {
    int rows = 25;
    int columns = 80;
};

class TerminalSession {
  public:
    // Takes over the terminal: raw mode on input_fd, the signal handlers above. Without
    // features they are read from the terminfo entry of TERM.
    TerminalSession(int input_fd, int output_fd);
    TerminalSession(int input_fd, int output_fd, TerminalFeatures features);
    // Puts the terminal's modes back and the signal handling as it was.
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    int input_fd() const { return input_fd_; }
    // Readable when a signal asks for attention (resize, continue after a stop).
    int wake_fd() const;
    const TerminalFeatures& features() const { return features_; }
    // The terminal's size now (80 x 25 when the terminal does not say).
    TerminalSize size() const;

    // Writes every byte; waits out interruptions; stops writing for good once the terminal is
    // gone (hung up).
    void write(std::string_view bytes);

    // True once after each resize or continue: the screen must be drawn again in full.
    bool take_redraw_request();

    // Where the cursor goes when a signal ends the program: the row below the last screen
    // (beyond the terminal's rows: a line feed below its last row).
    void set_end_row(int row, int terminal_rows);

    // Work for an ending signal once the terminal is back: the transcript's record (see
    // EndingSignals for the answer). Async-signal-safe work only.
    void set_ending_record(BeforeEnding record, void* context);

    // The terminal's own modes back, and the signal handlers removed. Idempotent.
    void restore();

  private:
    int input_fd_;
    int output_fd_;
    TerminalFeatures features_;
    std::optional<EndingSignals> ending_;
    bool active_ = false;
    bool gone_ = false;
};

}  // namespace ondrel::platform::terminal
