// Fuzzes the way from the user's terminal to the screen and back: terminal bytes go through the
// key decoder into the line editor; each field taken is written back as a text item (so any
// code, control codes included, lands in the grid), and the grid is drawn by the terminal
// renderer into an emulated terminal (libvterm). Checked all along:
//   - the editor never holds more than 255 codes, and a field is a part of what was typed;
//   - the console's cursor stays in the text window (column 0 only as pending scroll on its
//     last row), the hardware cursor stays on the screen, and the last row is never printed on;
//   - the decoder always makes progress;
//   - the renderer's bytes hold no control code but its own fixed sequences (CSI with the
//     finals it uses, CR, LF, BS; ICH only to put the bottom-right cell in place) and the UTF-8 of
//     printable glyphs, which the emulated terminal knows every one of;
//   - after each render the emulated terminal shows exactly the grid's glyphs and cursor, in
//     the part of the screen that holds the cursor where the terminal is smaller.
//
// Input: byte 0 chooses the screen mode, the terminal's size and its features; the rest are
// the bytes the terminal sends.
#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "platform/code_page_437.hpp"
#include "platform/host/terminal/key_decoder.hpp"
#include "platform/host/terminal/terminal_renderer.hpp"
#include "platform/keyboard.hpp"
#include "platform/video.hpp"
#include "runtime/console.hpp"
#include "runtime/line_editor.hpp"

namespace {

using ondrel::fuzzing::check;
using ondrel::fuzzing::check_renderer_output;

namespace terminal = ondrel::platform::terminal;

class NoKeys : public ondrel::platform::Keyboard {
  public:
    bool key_available() override { return false; }
    std::optional<ondrel::platform::Key> read_key() override { return std::nullopt; }
};

int unknown_sequence(const char*, const long[], int, const char*, char, void*) {
    std::abort();  // the renderer sent a CSI the emulated terminal does not know
}

int unknown_control(unsigned char, void*) {
    std::abort();
}

int unknown_string(const char*, std::size_t, void*) {
    std::abort();  // OSC and DCS strings are never sent
}

class Emulated {
  public:
    Emulated(int rows, int columns) : vterm_(vterm_new(rows, columns)) {
        vterm_set_utf8(vterm_, 1);
        screen_ = vterm_obtain_screen(vterm_);
        static VTermParserCallbacks fallbacks = [] {
            VTermParserCallbacks callbacks{};
            callbacks.control = unknown_control;
            callbacks.csi = unknown_sequence;
            callbacks.osc = unknown_string;
            callbacks.dcs = unknown_string;
            return callbacks;
        }();
        vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, nullptr);
        vterm_screen_reset(screen_, 1);
    }
    ~Emulated() { vterm_free(vterm_); }
    Emulated(const Emulated&) = delete;
    Emulated& operator=(const Emulated&) = delete;

    void feed(std::string_view bytes) {
        vterm_input_write(vterm_, bytes.data(), bytes.size());
        vterm_screen_flush_damage(screen_);
    }
    char32_t glyph(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
    }
    ondrel::platform::Position cursor() const {
        VTermPos position{};
        vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
        return {position.row + 1, position.col + 1};
    }

  private:
    VTerm* vterm_;
    VTermScreen* screen_;
};

char32_t shown_as(std::uint8_t code) {
    const std::string& utf8 = ondrel::platform::cp437_glyph_utf8(code);
    const ondrel::platform::Utf8Step step = ondrel::platform::decode_utf8(utf8);
    return step.character;
}

struct Session {
    Session(int width, int rows, int columns, terminal::TerminalFeatures features)
        : video(width, 25), console(video, keys), renderer(features), emulated(rows, columns) {
        renderer.set_terminal_size(rows, columns);
        ondrel::runtime::console_start(console);
    }

    void check_cursor() {
        const ondrel::platform::CellGrid& grid = video.grid();
        const ondrel::platform::Position at = console.cursor();
        const int window_foot = grid.height() - 1;
        check(at.row >= 1 && at.row <= window_foot);
        check(at.column >= 1 ? at.column <= grid.width() : at.column == 0 && at.row == window_foot);
        const ondrel::platform::Position hardware = grid.cursor();
        check(hardware.row >= 1 && hardware.row <= grid.height() && hardware.column >= 1 &&
              hardware.column <= grid.width());
        for (int column = 1; column <= grid.width(); ++column) {
            check(grid.at(grid.height(), column) == ondrel::platform::Cell{});
        }
    }

    void render() {
        std::string out;
        renderer.render(video.grid(), out);
        check_renderer_output(out);
        emulated.feed(out);
        const ondrel::platform::CellGrid& grid = video.grid();
        // The terminal shows the part of the screen that holds the cursor.
        const terminal::Viewport& view = renderer.viewport();
        for (int row = 1; row <= view.rows; ++row) {
            for (int column = 1; column <= view.columns; ++column) {
                check(emulated.glyph(row, column) ==
                      shown_as(grid.at(view.top + row - 1, view.left + column - 1).code));
            }
        }
        const ondrel::platform::Position hardware = grid.cursor();
        const ondrel::platform::Position on_terminal{hardware.row - view.top + 1,
                                                     hardware.column - view.left + 1};
        check(on_terminal.row >= 1 && on_terminal.row <= view.rows && on_terminal.column >= 1 &&
              on_terminal.column <= view.columns);
        if (grid.cursor_visible()) {
            check(emulated.cursor() == on_terminal);
        }
    }

    ondrel::platform::Video video;
    NoKeys keys;
    ondrel::runtime::Console console;
    terminal::TerminalRenderer renderer;
    Emulated emulated;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t setup = data[0];
    const int width = (setup & 0x01) != 0 ? 40 : 80;
    // Terminals of the screen's size, smaller and larger, down to a single cell.
    static constexpr int sizes[8][2] = {{25, 80}, {25, 80}, {20, 60}, {30, 100},
                                        {1, 1},   {2, 3},   {24, 80}, {25, 79}};
    const int rows = sizes[(setup >> 1) & 0x07][0];
    const int columns = sizes[(setup >> 1) & 0x07][1];
    terminal::TerminalFeatures features;
    features.scroll_region = (setup & 0x10) == 0;
    features.scroll_up_many = (setup & 0x20) == 0;
    features.colours = (setup & 0x40) == 0;
    features.insert_cells = (setup & 0x80) == 0;

    Session session(width, rows, columns, features);
    ondrel::runtime::Console& console = session.console;
    std::string_view pending(reinterpret_cast<const char*>(data + 1), size - 1);
    std::optional<ondrel::runtime::LineEditor> editor(std::in_place, console);
    ondrel::runtime::console_write_text(console, ">");
    int keys_since_render = 0;
    while (!pending.empty()) {
        terminal::DecodeStep step = terminal::decode_key(pending);
        if (step.status == terminal::DecodeStatus::need_more) {
            // No more bytes are coming: the wait runs out and the bytes are taken as they are.
            step = terminal::decode_key(pending, true);
            check(step.status != terminal::DecodeStatus::need_more);
        }
        check(step.length > 0 && step.length <= pending.size());
        pending.remove_prefix(step.length);
        if (step.status != terminal::DecodeStatus::key) {
            continue;
        }
        if (editor->handle_key(step.key)) {
            const ondrel::runtime::Text typed = editor->typed();
            const ondrel::runtime::Text field = ondrel::runtime::take_field(typed);
            check(field.size() <= 255 && typed.find(field) != ondrel::runtime::Text::npos);
            ondrel::runtime::console_line_end(console);
            ondrel::runtime::console_write_text(console, field);
            ondrel::runtime::console_line_end(console);
            ondrel::runtime::console_write_text(console, ">");
            editor.emplace(console);
        }
        check(editor->typed().size() <= ondrel::runtime::LineEditor::capacity);
        ondrel::runtime::console_sync_hardware_cursor(console);
        session.check_cursor();
        if (++keys_since_render == 32) {
            session.render();
            keys_since_render = 0;
        }
    }
    session.render();
    std::string out;
    session.renderer.finish(out);
    check_renderer_output(out);
    return 0;
}
