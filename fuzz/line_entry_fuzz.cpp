// Fuzzes what a user can type at the prompt: the bytes become keys (a byte 0 followed by a
// byte is a key with that scan code) for the line editor on a small screen; each field taken
// is lower-cased, cut as the dispatcher cuts arguments, and handed to both clock-setting
// parsers. Any failure must be a run-time error, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "fuzz_support.hpp"
#include "platform/clock.hpp"
#include "platform/keyboard.hpp"
#include "platform/video.hpp"
#include "runtime/clock_setting.hpp"
#include "runtime/console.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/line_editor.hpp"
#include "shell/lower_case.hpp"

namespace {

using ondrel::fuzzing::SettableClock;

class BytesKeyboard : public ondrel::platform::Keyboard {
  public:
    BytesKeyboard(const std::uint8_t* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == 0 && i + 1 < size) {
                keys_.push_back({0, data[++i]});
            } else {
                keys_.push_back({data[i], 0});
            }
        }
    }
    bool key_available() override { return !keys_.empty(); }
    std::optional<ondrel::platform::Key> read_key() override {
        if (keys_.empty()) {
            return std::nullopt;
        }
        auto key = keys_.front();
        keys_.pop_front();
        return key;
    }

  private:
    std::deque<ondrel::platform::Key> keys_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ondrel::platform::Video video(7, 4);  // a tiny screen reaches every wrap and scroll edge
    BytesKeyboard keys(data, size);
    ondrel::runtime::Console console(video, keys);
    ondrel::runtime::console_start(console);
    SettableClock clock;
    try {
        for (;;) {
            const auto line =
                ondrel::shell::lower_case(ondrel::runtime::console_read_field(console, ">"));
            for (int column : {1, 6}) {
                const auto argument = ondrel::runtime::substring_from(line, column);
                try {
                    ondrel::runtime::set_clock_time(clock, argument);
                } catch (const ondrel::runtime::FatalError&) {
                }
                try {
                    ondrel::runtime::set_clock_date(clock, argument);
                } catch (const ondrel::runtime::FatalError&) {
                }
            }
            ondrel::runtime::console_write_text(console, line);
            ondrel::runtime::console_line_end(console);
        }
    } catch (const ondrel::runtime::InputEnded&) {
    }
    return 0;
}
