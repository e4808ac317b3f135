// The video part on the user's terminal: the grid, shown through the renderer. Changes are
// shown at a bounded rate while output goes on: the first refreshes_per_interval changes of
// each refresh_interval_ms are shown at once, later ones with the next change of a later
// interval, so a long listing costs about a hundred refreshes a second, not one per character,
// while a message written just before a long piece of work (such as "Copying...") is on the
// screen during that work. Everything is shown at once when the program is about to wait. A
// resize is noticed at the next refresh and redraws all.
#pragma once

#include <chrono>
#include <string>

#include "platform/host/terminal/terminal_renderer.hpp"
#include "platform/host/terminal/terminal_session.hpp"
#include "platform/host/terminal/transcript_writer.hpp"
#include "platform/video.hpp"

namespace ondrel::platform::terminal {

class TerminalVideo : public Video {
  public:
    static constexpr int refresh_interval_ms = 30;
    static constexpr int refreshes_per_interval = 4;

    TerminalVideo(TerminalSession& session, int width, int height);

    void changed() override;
    void show_now() override;

    // The last screen shown, then the terminal handed back with the cursor below it.
    void finish();

    // A transcript kept beside the screen (--transcript): told of every change and wait.
    void set_transcript(TranscriptWriter* transcript) { transcript_ = transcript; }

  private:
    void refresh();

    TerminalSession& session_;
    TerminalRenderer renderer_;
    TranscriptWriter* transcript_ = nullptr;
    std::string out_;
    std::chrono::steady_clock::time_point interval_start_{};
    int refreshes_in_interval_ = 0;
    bool finished_ = false;
};

}  // namespace ondrel::platform::terminal
