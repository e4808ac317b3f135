#include "platform/host/terminal/front_end.hpp"

#include <unistd.h>

#include "platform/host/terminal/ending_signals.hpp"
#include "platform/host/terminal/headless_keyboard.hpp"
#include "platform/host/terminal/headless_video.hpp"
#include "platform/host/terminal/terminal_keyboard.hpp"
#include "platform/host/terminal/terminal_session.hpp"
#include "platform/host/terminal/terminal_video.hpp"

namespace ondrel::platform::terminal {

namespace {

constexpr int input_fd = 0;
constexpr int output_fd = 1;

class TerminalFrontEnd : public FrontEnd {
  public:
    TerminalFrontEnd(int width, int height)
        : session_(input_fd, output_fd),
          video_(session_, width, height),
          keyboard_(session_, video_) {}
    ~TerminalFrontEnd() override { finish(); }

    Video& video() override { return video_; }
    Keyboard& keyboard() override { return keyboard_; }
    bool interactive() const override { return true; }
    void finish() override {
        video_.finish();
        session_.restore();
    }

  private:
    TerminalSession session_;
    TerminalVideo video_;
    TerminalKeyboard keyboard_;
};

class HeadlessFrontEnd : public FrontEnd {
  public:
    HeadlessFrontEnd(int width, int height)
        : video_(width, height, output_fd),
          keyboard_(input_fd, video_),
          ending_(record_for_signal, &video_, false) {}
    ~HeadlessFrontEnd() override { finish(); }

    Video& video() override { return video_; }
    Keyboard& keyboard() override { return keyboard_; }
    bool interactive() const override { return false; }
    void finish() override { video_.finish(); }

  private:
    static bool record_for_signal(void* video, int signal_number) {
        return static_cast<HeadlessVideo*>(video)->record_for_signal(signal_number);
    }

    HeadlessVideo video_;
    HeadlessKeyboard keyboard_;
    EndingSignals ending_;
};

}  // namespace

std::unique_ptr<FrontEnd> make_front_end(int width, int height) {
    if (::isatty(input_fd) == 1 && ::isatty(output_fd) == 1) {
        return std::make_unique<TerminalFrontEnd>(width, height);
    }
    return std::make_unique<HeadlessFrontEnd>(width, height);
}

}  // namespace ondrel::platform::terminal
