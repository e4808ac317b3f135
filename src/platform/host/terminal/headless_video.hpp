// The headless video, used when standard input or standard output is not a terminal: it is
// how the shell is scripted and measured.
//
// Standard output receives the transcript: each row as it leaves the screen (scrolled out of
// the text window, or cleared), and at the end the final screen's rows down to the last one
// that is not blank; each row in UTF-8 with its trailing blanks removed and one LF. The
// transcript is written out before every wait for input, at most flush_interval_ms after a
// row while output goes on, and at the end.
//
// A run ended by a signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT) keeps its record: the rows
// already out, then the screen as it stands, as at a normal end. The handler writes them
// itself with write(2) from room made beforehand, unless the signal came while the
// transcript was being changed or written; then it is done as soon as that is over. A crash
// signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) has it written at once, as it stands.
#pragma once

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/host/terminal/transcript.hpp"
#include "platform/video.hpp"

namespace ondrel::platform::terminal {

class HeadlessVideo : public Video, private RowObserver {
  public:
    static constexpr int flush_interval_ms = 30;

    HeadlessVideo(int width, int height, int output_fd);
    ~HeadlessVideo() override;

    void changed() override;
    void show_now() override;
    // The final screen goes to the transcript, and all of it out.
    void finish();

    // For the handler of an ending signal (async-signal-safe): writes the record of the run
    // so far. False when that must wait; the video then writes it and ends the process by
    // the signal itself.
    bool record_for_signal(int signal_number);

  private:
    // The transcript and its writing out are changed only inside a Busy; a signal that comes
    // meanwhile waits for its end.
    class Busy {
      public:
        explicit Busy(HeadlessVideo& video);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

      private:
        HeadlessVideo& video_;
        bool outermost_;
    };

    void row_leaving(std::span<const Cell> row) override;
    void flush();
    // The rest of the transcript and the screen, written with a bounded wait for room.
    void write_record();

    int output_fd_;
    GlyphBytes glyphs_;
    std::string transcript_;
    std::size_t written_ = 0;  // bytes of transcript_ already out while it is being written
    std::vector<char> screen_room_;
    std::chrono::nanoseconds last_flush_{};  // on the coarse monotonic clock
    volatile sig_atomic_t busy_ = 0;
    volatile sig_atomic_t waiting_signal_ = 0;
    volatile sig_atomic_t finished_ = 0;
    volatile sig_atomic_t gone_ = 0;  // nobody reads the transcript any more
};

}  // namespace ondrel::platform::terminal
