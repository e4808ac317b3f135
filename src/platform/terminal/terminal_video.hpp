// The video part on the user's terminal: the grid, shown through the renderer. Changes are
// shown at a bounded rate while output goes on (at most one refresh per refresh_interval_ms,
// so a long listing costs a few refreshes a second, not one per character), and at once when
// the program is about to wait. A resize is noticed at the next refresh and redraws all.
#pragma once

#include <chrono>
#include <string>

#include "platform/terminal/terminal_renderer.hpp"
#include "platform/terminal/terminal_session.hpp"
#include "platform/video.hpp"

namespace ondrel::platform::terminal {

class TerminalVideo : public Video {
  public:
    static constexpr int refresh_interval_ms = 30;

    TerminalVideo(TerminalSession& session, int width, int height);

    void changed() override;
    void show_now() override;

    // The last screen shown, then the terminal handed back with the cursor below it.
    void finish();

  private:
    void refresh();

    TerminalSession& session_;
    TerminalRenderer renderer_;
    std::string out_;
    std::chrono::steady_clock::time_point last_refresh_{};
    bool finished_ = false;
};

}  // namespace ondrel::platform::terminal
