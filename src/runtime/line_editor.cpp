// The line editor and the field rule, and console_read_field, which runs them at the cursor.
#include "runtime/line_editor.hpp"

#include "platform/control_codes.hpp"
#include "runtime/machine_parts.hpp"

namespace ondrel::runtime {

namespace {

constexpr std::uint8_t scan_left_arrow = 0x4B;

bool is_leading_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// The hardware cursor is shown for the entry and put back as it was on every way out.
class VisibleCursor {
  public:
    explicit VisibleCursor(platform::CellGrid& grid) : grid_(grid), was_(grid.cursor_visible()) {
        grid_.set_cursor_visible(true);
    }
    ~VisibleCursor() { grid_.set_cursor_visible(was_); }
    VisibleCursor(const VisibleCursor&) = delete;
    VisibleCursor& operator=(const VisibleCursor&) = delete;

  private:
    platform::CellGrid& grid_;
    bool was_;
};

}  // namespace

void LineEditor::append_code(std::uint8_t code) {
    if (typed_.size() >= capacity) {
        return;
    }
    typed_.push_back(static_cast<char>(code));
    console_write_code(console_, code, false);
}

void LineEditor::erase_last() {
    if (typed_.empty()) {
        return;
    }
    typed_.pop_back();
    console_erase_previous_cell(console_);
}

void LineEditor::erase_all() {
    while (!typed_.empty()) {
        erase_last();
    }
}

bool LineEditor::handle_key(platform::Key key) {
    if (key.code == platform::control_code::cr) {
        return true;
    }
    if (key.code == platform::control_code::bs || (key.code == 0 && key.scan == scan_left_arrow)) {
        erase_last();
    } else if (key.code == platform::control_code::esc) {
        erase_all();
    } else {
        // Keys without a character (cursor and function keys) arrive as code 0 and are typed
        // like any other code; it shows as a blank cell.
        append_code(key.code);
    }
    return false;
}

Text take_field(const Text& typed) {
    std::size_t start = 0;
    while (start < typed.size() && is_leading_blank(typed[start])) {
        ++start;
    }
    if (start == typed.size()) {
        return Text();
    }
    if (typed[start] == '"') {
        const std::size_t close = typed.find('"', start + 1);
        return typed.substr(start + 1, close == Text::npos ? Text::npos : close - start - 1);
    }
    const std::size_t comma = typed.find(',', start);
    return typed.substr(start, comma == Text::npos ? Text::npos : comma - start);
}

Text console_read_field(Console& console, const Text& prompt) {
    console_write_codes(console, prompt);
    VisibleCursor cursor(console_video(console).grid());
    LineEditor editor(console);
    for (;;) {
        console_show_now(console);
        std::optional<platform::Key> key = console_keyboard(console).read_key();
        if (!key) {
            throw InputEnded{};
        }
        if (editor.handle_key(*key)) {
            break;
        }
    }
    console_line_end(console);
    return take_field(editor.typed());
}

}  // namespace ondrel::runtime
