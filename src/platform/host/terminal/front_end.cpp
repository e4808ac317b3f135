#include "platform/host/terminal/front_end.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/host/processes/ending_signals.hpp"
#include "platform/host/terminal/headless_keyboard.hpp"
#include "platform/host/terminal/headless_video.hpp"
#include "platform/host/terminal/output_writes.hpp"
#include "platform/host/terminal/terminal_keyboard.hpp"
#include "platform/host/terminal/terminal_session.hpp"
#include "platform/host/terminal/terminal_video.hpp"
#include "platform/host/terminal/terminfo_entry.hpp"

namespace ondrel::platform::terminal {

namespace {

constexpr int input_fd = 0;
constexpr int output_fd = 1;
constexpr int error_fd = 2;
// A start refused before the run begins, as for a wrong command line.
constexpr int refused_start_status = 2;

class TerminalFrontEnd : public FrontEnd {
  public:
    TerminalFrontEnd(int width, int height, TerminfoEntry entry)
        : session_(input_fd, output_fd, entry.features),
          video_(session_, width, height),
          keyboard_(session_, video_, std::move(entry.keys)) {}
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
        TerminfoEntry entry = read_terminfo_entry(output_fd);
        if (std::string refusal = terminal_refusal(entry); !refusal.empty()) {
            // Nothing has been sent to the terminal, and its modes are untouched.
            refusal += '\n';
            write_all(error_fd, refusal);
            std::exit(refused_start_status);
        }
        return std::make_unique<TerminalFrontEnd>(width, height, std::move(entry));
    }
    return std::make_unique<HeadlessFrontEnd>(width, height);
}

}  // namespace ondrel::platform::terminal
