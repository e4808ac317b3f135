// The in-memory terminal over libvterm's screen layer.
#include "support/virtual_terminal.hpp"

#include <vterm.h>

#include "platform/code_page_437.hpp"

namespace ondrel::testing {

namespace {

using Events = VirtualTerminal::Events;

// In this and the callbacks below, user is the events_ of the terminal concerned, and returning 1
// tells libvterm the event was handled.
int settermprop(VTermProp prop, VTermValue* value, void* user) {
    if (prop == VTERM_PROP_CURSORVISIBLE) {
        static_cast<Events*>(user)->cursor_visible = value->boolean != 0;
    }
    return 1;
}

int count_control(unsigned char, void* user) {
    ++static_cast<Events*>(user)->unrecognised;
    return 1;
}

int count_csi(const char*, const long[], int, const char*, char, void* user) {
    ++static_cast<Events*>(user)->unrecognised;
    return 1;
}

int count_string(const char*, size_t, void* user) {
    ++static_cast<Events*>(user)->unrecognised;
    return 1;
}

// libvterm calls this once for each row pushed off the top, so the count is in rows.
int count_pushline(int, const VTermScreenCell*, void* user) {
    ++static_cast<Events*>(user)->scrolled_off;
    return 1;
}

// Default colours are marked by a flag of their own, separate for foreground and background, so
// that is tested before the index. The last value lies outside -1 to 15 and so equals no expected
// colour.
int colour_index(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
        return -1;
    }
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        return colour.indexed.idx;
    }
    return 1000;  // a colour this program never sends
}

}  // namespace

// The callbacks keep a pointer to events_; the object cannot be copied or moved.
VirtualTerminal::VirtualTerminal(int rows, int columns)
    : vterm_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
    // Set before any input, so that bytes above 127 are decoded as UTF-8 and not as single
    // characters.
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    // libvterm keeps pointers to these tables, so they must outlive the constructor. All terminals
    // can share them, since what differs between terminals goes through &events_.
    static VTermScreenCallbacks screen_callbacks = {};
    screen_callbacks.settermprop = settermprop;
    screen_callbacks.sb_pushline = count_pushline;
    static VTermParserCallbacks fallbacks = {};
    fallbacks.control = count_control;
    fallbacks.csi = count_csi;
    fallbacks.osc = count_string;
    fallbacks.dcs = count_string;
    vterm_screen_set_unrecognised_fallbacks(screen_, &fallbacks, &events_);
    vterm_screen_set_callbacks(screen_, &screen_callbacks, &events_);
    // Reset after the callbacks are in place and before any bytes arrive, so each terminal starts
    // from a known state.
    vterm_screen_reset(screen_, 1);
}

VirtualTerminal::~VirtualTerminal() {
    // This frees the screen layer too; screen_ needs no call of its own.
    vterm_free(vterm_);
}

void VirtualTerminal::feed(std::string_view bytes) {
    // The parser keeps its state between calls, so an escape sequence may be split over two feeds.
    vterm_input_write(vterm_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

char32_t VirtualTerminal::glyph(int row, int column) const {
    VTermScreenCell cell{};
    // libvterm counts from 0: row 1, column 1 is its cell {0, 0}.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

std::string VirtualTerminal::row_text(int row) const {
    std::string text;
    std::size_t used = 0;
    for (int column = 1; column <= columns_; ++column) {
        platform::append_utf8(text, glyph(row, column));
        // Testing the last byte is enough, since no multi-byte UTF-8 character ends in the byte of
        // a blank. used is a length in bytes: "AB C  " leaves it at 4.
        if (text.back() != ' ') {
            used = text.size();
        }
    }
    text.resize(used);
    return text;
}

VirtualTerminal::Pen VirtualTerminal::pen(int row, int column) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return {colour_index(cell.fg, true), colour_index(cell.bg, false), cell.attrs.bold != 0,
            cell.attrs.blink != 0, cell.attrs.reverse != 0};
}

platform::Position VirtualTerminal::cursor() const {
    VTermPos position{};
    // The position comes from libvterm's state layer and is counted from 0, hence the + 1 on both
    // parts.
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &position);
    return {position.row + 1, position.col + 1};
}

}  // namespace ondrel::testing
