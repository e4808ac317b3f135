// The transcript of a run written to one descriptor as the run goes: each row as it leaves the
// screen (scrolled out of the text window, or cleared), and at the end the final screen's rows
// down to the last one that is not blank; each row in UTF-8 with its trailing blanks removed
// and one LF. It is written out before every wait for input, at most flush_interval_ms after a
// row while output goes on, and at the end. The headless front end writes it to standard
// output; `--transcript FILE` writes it to a file beside either front end.
//
// A run ended by a signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT) keeps its record: the rows
// already out, then the screen as it stands, as at a normal end. The handler writes them
// itself with write(2) from room made beforehand, unless the signal came while the
// transcript was being changed or written; then it is done as soon as that is over, and the
// process is ended by the signal then. A crash signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// has it written at once, as it stands.
#pragma once

#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/host/terminal/transcript.hpp"
#include "platform/video.hpp"

namespace ondrel::platform::terminal {

class TranscriptWriter : public RowObserver {
  public:
    static constexpr int flush_interval_ms = 30;

    // The writer of the transcript of grid to fd (not owned).
    TranscriptWriter(const CellGrid& grid, int output_fd);
    TranscriptWriter(const TranscriptWriter&) = delete;
    TranscriptWriter& operator=(const TranscriptWriter&) = delete;

    void row_leaving(std::span<const Cell> row) override;
    // The screen changed: what is kept goes out once flush_interval_ms have passed.
    void changed();
    // Everything kept goes out now (before a wait for input).
    void show_now();
    // The final screen goes to the transcript, and all of it out. Idempotent.
    void finish();

    // For the handler of an ending signal (async-signal-safe): writes the record of the run
    // so far. False when that must wait; the writer then writes it and ends the process by
    // the signal itself.
    bool record_for_signal(int signal_number);

  private:
    // The transcript and its writing out are changed only inside a Busy; a signal that comes
    // meanwhile waits for its end.
    class Busy {
      public:
        explicit Busy(TranscriptWriter& writer);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

      private:
        TranscriptWriter& writer_;
        bool outermost_;
    };

    void flush();
    // The rest of the transcript and the screen, written with a bounded wait for room.
    void write_record();

    const CellGrid& grid_;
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
