// Console throughput, in process (the console's own code, built as the program builds it): a
// long listing through the console, rows of text items with line ends, each row scrolling the
// window. Prints rows per second beside the goal.
#include <chrono>
#include <cstdio>

#include "platform/keyboard.hpp"
#include "platform/video.hpp"
#include "runtime/console.hpp"

namespace {

class NoKeys : public ondrel::platform::Keyboard {
  public:
    bool key_available() override { return false; }
    std::optional<ondrel::platform::Key> read_key() override { return std::nullopt; }
};

}  // namespace

int main() {
    constexpr int rows = 200000;
    constexpr double goal_rows_per_second = 500000.0;
    ondrel::platform::Video video(80, 25);
    NoKeys keys;
    ondrel::runtime::Console console(video, keys);
    ondrel::runtime::console_start(console);
    const ondrel::runtime::Text name = "LONGNAME.TXT      ";
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) {
        for (int item = 0; item < 4; ++item) {
            ondrel::runtime::console_write_text(console, name);
        }
        ondrel::runtime::console_line_end(console);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const double rate = rows / elapsed.count();
    std::printf("console rows of 4 items, scrolling: %.0f rows/s (goal >= %.0f rows/s) %s\n", rate,
                goal_rows_per_second, rate >= goal_rows_per_second ? "ok" : "SLOW");
    return rate >= goal_rows_per_second ? 0 : 1;
}
