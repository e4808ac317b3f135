// Fuzzes what a child process writes to its terminal: the bytes go, in chunks cut where the
// input says, into the child console over a screen that already shows the shell's text; then
// the child ends and the shell's console goes on from where the child left the cursor, as the
// launcher and the command interpreter do it. Checked: the cursor never leaves the screen, the
// console's own cursor stays in its text window, and the screen drawn for the user's terminal
// afterwards holds nothing but the renderer's own sequences and printable glyphs, so that no
// mode or sequence of the child reaches the user's terminal.
//
// Input: byte 0 chooses the screen width, the starting cursor and the chunk size; the rest is
// the child's output.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "platform/code_page_437.hpp"
#include "platform/host/processes/child_console.hpp"
#include "platform/host/terminal/terminal_renderer.hpp"
#include "platform/keyboard.hpp"
#include "platform/video.hpp"
#include "runtime/console.hpp"

namespace {

using ondrel::fuzzing::check;
using ondrel::fuzzing::check_renderer_output;

class NoKeys : public ondrel::platform::Keyboard {
  public:
    bool key_available() override { return false; }
    std::optional<ondrel::platform::Key> read_key() override { return std::nullopt; }
};

class CountingObserver : public ondrel::platform::RowObserver {
  public:
    void row_leaving(std::span<const ondrel::platform::Cell> row) override {
        check(row.size() == static_cast<std::size_t>(width));
        ++rows;
    }
    int width = 80;
    int rows = 0;
};

void check_in_screen(const ondrel::platform::CellGrid& grid) {
    const ondrel::platform::Position at = grid.cursor();
    check(at.row >= 1 && at.row <= grid.height() && at.column >= 1 && at.column <= grid.width());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t setup = data[0];
    const int width = (setup & 0x01) != 0 ? 40 : 80;
    std::string_view output(reinterpret_cast<const char*>(data + 1), size - 1);

    ondrel::platform::Video video(width, 25);
    ondrel::platform::CellGrid& grid = video.grid();
    CountingObserver observer;
    observer.width = width;
    grid.set_row_observer(&observer);
    NoKeys keys;
    ondrel::runtime::Console console(video, keys);
    ondrel::runtime::console_start(console);
    for (int i = 0; i < ((setup >> 1) & 0x1F); ++i) {
        ondrel::runtime::console_write_text(console, "shell text before the child");
        ondrel::runtime::console_line_end(console);
    }
    ondrel::runtime::console_sync_hardware_cursor(console);
    ondrel::platform::terminal::TerminalRenderer renderer;
    renderer.set_terminal_size(25, 80);
    std::string out;
    renderer.render(grid, out);

    {
        ondrel::platform::ChildConsole child(grid);
        const std::size_t chunk = 1 + ((setup >> 6) & 0x03) * 37;
        while (!output.empty()) {
            const std::size_t take = output.size() < chunk ? output.size() : chunk;
            child.write(output.substr(0, take));
            output.remove_prefix(take);
            check_in_screen(grid);
            static_cast<void>(child.take_answers());
        }
        child.finish();
        check_in_screen(grid);
    }

    // The shell goes on below what the child wrote, never on the last row.
    if (grid.cursor().row >= grid.height()) {
        grid.scroll_up(1, grid.height(), console.attribute());
        grid.set_cursor({grid.height() - 1, grid.cursor().column});
    }
    ondrel::runtime::console_adopt_hardware_cursor(console);
    const ondrel::platform::Position at = console.cursor();
    check(at.row >= 1 && at.row <= grid.height() - 1 && at.column >= 0 &&
          at.column <= grid.width());
    ondrel::runtime::console_write_text(console, "after the child");
    ondrel::runtime::console_line_end(console);
    check_in_screen(grid);

    out.clear();
    renderer.render(grid, out);
    check_renderer_output(out);
    out.clear();
    renderer.finish(out);
    check_renderer_output(out);
    return 0;
}
