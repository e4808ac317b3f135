// The child's terminal on the screen grid. libvterm keeps the terminal's state; its screen
// layer reports every changed cell at once (damage by cell), every block it moves and every
// cursor move, and each is carried into the grid straight away, so the grid always shows what
// the terminal shows. Colours are mapped to the PC's 16-colour attribute byte and back.
#include "platform/host/processes/child_console.hpp"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/code_page_437.hpp"
#include "platform/host/processes/sequence_guard.hpp"

namespace ondrel::platform {

namespace {

constexpr std::uint8_t plain_attribute = 0x07;  // light grey on black: the terminal's default
constexpr std::uint8_t blink_bit = 0x80;

// PC colour numbers and terminal colour numbers name the same eight colours in another order
// (blue and red swapped); the same table maps both ways.
constexpr std::array<std::uint8_t, 8> colour_order = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
    int red, green, blue;
};

// The 16 colours of the PC text screen.
constexpr std::array<Rgb, 16> pc_palette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

int terminal_colour(int pc_colour) {
    return colour_order[static_cast<std::size_t>(pc_colour & 7)] | (pc_colour & 8);
}

int nearest_pc_colour(int red, int green, int blue) {
    int best = 0;
    int best_distance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        const Rgb& c = pc_palette[static_cast<std::size_t>(i)];
        int distance = (c.red - red) * (c.red - red) + (c.green - green) * (c.green - green) +
                       (c.blue - blue) * (c.blue - blue);
        if (distance < best_distance) {
            best_distance = distance;
            best = i;
        }
    }
    return best;
}

bool cell_is_blank(const VTermScreenCell& cell) {
    return cell.chars[0] == 0 || cell.chars[0] == ' ';
}

}  // namespace

struct ChildConsole::State {
    CellGrid& grid;
    VTerm* terminal = nullptr;
    VTermScreen* screen = nullptr;
    std::string answers;
    SequenceGuard guard;
    bool seeding = true;
    bool alternate = false;
    bool visible_before = true;
    VTermPos cursor{0, 0};
    // A character was just drawn in the last column and the cursor stayed on it: the next one
    // goes to the start of the next row (the terminal holds the wrap until then).
    bool wrap_pending = false;

    explicit State(CellGrid& g) : grid(g) {}

    int rows() const { return grid.height(); }
    int columns() const { return grid.width(); }

    int pc_colour(VTermColor colour) const {
        if (VTERM_COLOR_IS_INDEXED(&colour) && colour.indexed.idx < 16) {
            int index = colour.indexed.idx;
            return colour_order[static_cast<std::size_t>(index & 7)] | (index & 8);
        }
        vterm_screen_convert_color_to_rgb(screen, &colour);
        return nearest_pc_colour(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
    }

    Cell cell_at(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen, VTermPos{row, column}, &cell);
        Cell result;
        std::uint32_t character = cell.chars[0];
        if (character == 0 || character == 0xFFFFFFFFu) {
            // Empty, or the second half of a double-width character.
            result.code = ' ';
        } else {
            result.code = unicode_to_cp437(character).value_or(child_console_substitute);
        }
        int foreground = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) ? 7 : pc_colour(cell.fg);
        int background = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) ? 0 : pc_colour(cell.bg);
        if (cell.attrs.bold) {
            foreground |= 8;  // bold is the bright colour, as on the PC screen
        }
        if (cell.attrs.reverse) {
            std::swap(foreground, background);
        }
        int attribute = ((background & 7) << 4) | (foreground & 15);
        if (cell.attrs.blink) {
            attribute |= blink_bit;
        }
        result.attribute = static_cast<std::uint8_t>(attribute);
        return result;
    }

    void copy_rect(VTermRect rect) {
        for (int r = rect.start_row; r < rect.end_row; ++r) {
            for (int c = rect.start_col; c < rect.end_col; ++c) {
                grid.at(r + 1, c + 1) = cell_at(r, c);
            }
        }
    }

    bool rect_blank(VTermRect rect) const {
        for (int r = rect.start_row; r < rect.end_row; ++r) {
            for (int c = rect.start_col; c < rect.end_col; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
                if (!cell_is_blank(cell)) {
                    return false;
                }
            }
        }
        return true;
    }

    void damage(VTermRect rect) {
        if (seeding) {
            return;
        }
        const bool whole_screen = rect.start_row == 0 && rect.end_row == rows() &&
                                  rect.start_col == 0 && rect.end_col == columns();
        if (whole_screen && !alternate && rect_blank(rect)) {
            // The child cleared the screen: its rows leave it, as a clear by the shell does.
            grid.clear_rows(1, rows(), cell_at(0, 0).attribute);
        }
        wrap_pending = rect.end_row - rect.start_row == 1 && rect.end_col == columns() &&
                       rect.end_col - rect.start_col <= 2 && !rect_blank(rect);
        copy_rect(rect);
    }

    void move_rect(VTermRect dest, VTermRect src) {
        const bool full_width = dest.start_col == 0 && dest.end_col == columns() &&
                                src.start_col == 0 && src.end_col == columns();
        if (!alternate && full_width && dest.start_row == 0 && src.start_row > 0) {
            // Rows scrolled off the top of the screen: the grid scrolls the same way and
            // reports each row as it leaves.
            for (int i = 0; i < src.start_row; ++i) {
                grid.scroll_up(1, src.end_row, plain_attribute);
            }
            return;
        }
        const int height = dest.end_row - dest.start_row;
        const int width = dest.end_col - dest.start_col;
        const bool forward = dest.start_row < src.start_row ||
                             (dest.start_row == src.start_row && dest.start_col < src.start_col);
        for (int i = 0; i < height; ++i) {
            int r = forward ? i : height - 1 - i;
            for (int j = 0; j < width; ++j) {
                int c = forward ? j : width - 1 - j;
                grid.at(dest.start_row + r + 1, dest.start_col + c + 1) =
                    grid.at(src.start_row + r + 1, src.start_col + c + 1);
            }
        }
    }

    void move_cursor(VTermPos position) {
        // Whatever the emulator says, the grid's cursor stays on the screen.
        position.row = std::clamp(position.row, 0, rows() - 1);
        position.col = std::clamp(position.col, 0, columns() - 1);
        cursor = position;
        if (position.col != columns() - 1) {
            wrap_pending = false;
        }
        if (!seeding) {
            grid.set_cursor(Position{position.row + 1, position.col + 1});
        }
    }

    void set_property(VTermProp property, const VTermValue& value) {
        if (property == VTERM_PROP_CURSORVISIBLE && !seeding) {
            grid.set_cursor_visible(value.boolean != 0);
        } else if (property == VTERM_PROP_ALTSCREEN) {
            alternate = value.boolean != 0;
        }
    }

    void feed(std::string_view bytes) {
        guard.filter(
            bytes,
            [this](std::string_view piece) {
                vterm_input_write(terminal, piece.data(), piece.size());
            },
            [this](std::string_view character, int count) { repeat(character, count); });
    }

    // REP: the character drawn again up to count times, never past the end of the row (the
    // last column is filled and the cursor stays on it). Nothing drawn yet: nothing to repeat.
    void repeat(std::string_view character, int count) {
        VTermState* state = vterm_obtain_state(terminal);
        for (int i = 0; i < count && i < columns() && !character.empty(); ++i) {
            VTermPos before{};
            vterm_state_get_cursorpos(state, &before);
            vterm_input_write(terminal, character.data(), character.size());
            VTermPos after{};
            vterm_state_get_cursorpos(state, &after);
            if (after.row != before.row || after.col <= before.col) {
                break;
            }
        }
    }

    // The grid's picture and cursor, written into the fresh terminal as text.
    void seed() {
        std::string bytes;
        std::uint8_t pen = plain_attribute;
        for (int r = 1; r <= rows(); ++r) {
            auto row = grid.row(r);
            bool used = std::any_of(row.begin(), row.end(), [](const Cell& c) {
                return (c.code != ' ' && c.code != 0) || c.attribute != plain_attribute;
            });
            if (!used) {
                continue;
            }
            bytes += "\x1b[" + std::to_string(r) + ";1H";
            for (const Cell& cell : row) {
                if (cell.attribute != pen) {
                    pen = cell.attribute;
                    bytes += select_pen(pen);
                }
                bytes += cp437_glyph_utf8(cell.code);
            }
        }
        bytes += "\x1b[0m";
        Position at = grid.cursor();
        int row = std::clamp(at.row, 1, rows());
        int column = std::clamp(at.column, 1, columns());
        bytes += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
        if (!grid.cursor_visible()) {
            bytes += "\x1b[?25l";
        }
        feed(bytes);
        answers.clear();
        wrap_pending = false;
    }

    static std::string select_pen(std::uint8_t attribute) {
        if (attribute == plain_attribute) {
            return "\x1b[0m";
        }
        std::string sgr = "\x1b[0;38;5;" + std::to_string(terminal_colour(attribute & 15)) +
                          ";48;5;" + std::to_string(terminal_colour((attribute >> 4) & 7));
        if ((attribute & blink_bit) != 0) {
            sgr += ";5";
        }
        return sgr + "m";
    }

    // The terminal's callbacks; user is the State.
    static State& of(void* user) { return *static_cast<State*>(user); }
    static int on_damage(VTermRect rect, void* user) {
        of(user).damage(rect);
        return 1;
    }
    static int on_move_rect(VTermRect dest, VTermRect src, void* user) {
        of(user).move_rect(dest, src);
        return 1;
    }
    static int on_move_cursor(VTermPos position, VTermPos, int, void* user) {
        of(user).move_cursor(position);
        return 1;
    }
    static int on_set_property(VTermProp property, VTermValue* value, void* user) {
        of(user).set_property(property, *value);
        return 1;
    }
    static int on_bell(void*) { return 1; }
    static void on_answer(const char* bytes, std::size_t length, void* user) {
        of(user).answers.append(bytes, length);
    }

    static constexpr VTermScreenCallbacks callbacks = {
        on_damage,        // damage
        on_move_rect,     // moverect
        on_move_cursor,   // movecursor
        on_set_property,  // settermprop
        on_bell,          // bell
        nullptr,          // resize: the size is the screen's, fixed
        nullptr,          // sb_pushline: rows leaving are reported through the grid's scroll
        nullptr,          // sb_popline
    };
};

ChildConsole::ChildConsole(CellGrid& grid) : grid_(grid) {}

ChildConsole::~ChildConsole() {
    if (state_) {
        vterm_free(state_->terminal);
    }
}

// The emulator is made at the child's first byte: a child that writes nothing (a launch of
// «true») costs none, and the grid is not changed for it.
ChildConsole::State& ChildConsole::started() {
    if (state_) {
        return *state_;
    }
    state_ = std::make_unique<State>(grid_);
    State& s = *state_;
    s.visible_before = grid_.cursor_visible();
    s.terminal = vterm_new(grid_.height(), grid_.width());
    vterm_set_utf8(s.terminal, 1);
    vterm_output_set_callback(s.terminal, State::on_answer, &s);
    s.screen = vterm_obtain_screen(s.terminal);
    vterm_screen_enable_altscreen(s.screen, 1);
    vterm_screen_set_damage_merge(s.screen, VTERM_DAMAGE_CELL);
    vterm_screen_set_callbacks(s.screen, &State::callbacks, &s);
    vterm_screen_reset(s.screen, 1);
    s.seed();
    s.seeding = false;
    return s;
}

void ChildConsole::write(std::string_view bytes) {
    if (!bytes.empty()) {
        started().feed(bytes);
    }
}

std::string ChildConsole::take_answers() {
    std::string answers;
    if (state_) {
        answers.swap(state_->answers);
    }
    return answers;
}

// libvterm keeps the modes to itself; its own key encoder shows them: the Up key comes out in
// its SS3 form in application cursor mode, keypad 0 as SS3 p in application keypad mode. What
// it writes for the question is taken back out of the answers.
ChildKeyModes ChildConsole::key_modes() {
    if (!state_) {
        return {};  // nothing written yet: the terminal's modes are its first ones
    }
    State& s = *state_;
    const std::size_t before = s.answers.size();
    vterm_keyboard_key(s.terminal, VTERM_KEY_UP, VTERM_MOD_NONE);
    const bool cursor = s.answers.compare(before, std::string::npos, "\x1bOA") == 0;
    s.answers.resize(before);
    vterm_keyboard_key(s.terminal, VTERM_KEY_KP_0, VTERM_MOD_NONE);
    const bool keypad = s.answers.compare(before, std::string::npos, "\x1bOp") == 0;
    s.answers.resize(before);
    return {.application_cursor = cursor, .application_keypad = keypad};
}

void ChildConsole::finish() {
    if (!state_) {
        return;  // nothing was written: the grid's cursor stands where it stood
    }
    State& s = *state_;
    if (s.alternate) {
        // A full-screen program that did not switch back: the shell's screen returns.
        s.feed("\x1b[?1049l");
    }
    int row = s.cursor.row + 1;
    int column = s.cursor.col + 1;
    if (s.wrap_pending) {
        ++row;
        column = 1;
        if (row > s.rows()) {
            s.grid.scroll_up(1, s.rows(), plain_attribute);
            row = s.rows();
        }
    }
    s.grid.set_cursor(Position{row, column});
    s.grid.set_cursor_visible(s.visible_before);
}

}  // namespace ondrel::platform
