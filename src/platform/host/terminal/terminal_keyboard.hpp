// The keyboard part on the user's terminal: the bytes of standard input (raw mode) decoded
// into BIOS keys as they arrive. Only complete keys are kept, and at most the start of one
// sequence, so that a child program started later reads the user's next bytes itself. Before
// each wait the screen is shown. A lone ESC is the Esc key once no more bytes have followed
// within escape_wait_ms.
#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "platform/host/terminal/key_decoder.hpp"
#include "platform/host/terminal/terminal_session.hpp"
#include "platform/keyboard.hpp"

namespace ondrel::platform {
class Video;
}

namespace ondrel::platform::terminal {

class TerminalKeyboard : public Keyboard {
  public:
    static constexpr int escape_wait_ms = 50;

    // keys: the sequences the user's terminal sends for its keys beyond the common ones.
    TerminalKeyboard(TerminalSession& session, Video& video, std::vector<KeySequence> keys = {});

    bool key_available() override;
    std::optional<Key> read_key() override;

  private:
    // Waits up to timeout_ms (-1: no limit) for bytes or a signal's wake-up and decodes what
    // came. False when nothing came in time.
    bool wait_and_read(int timeout_ms);
    void decode(bool settled);
    bool settle_due() const;

    TerminalSession& session_;
    Video& video_;
    std::vector<KeySequence> key_table_;
    std::deque<Key> keys_;
    std::string pending_;
    std::chrono::steady_clock::time_point pending_since_{};
    bool ended_ = false;
};

}  // namespace ondrel::platform::terminal
