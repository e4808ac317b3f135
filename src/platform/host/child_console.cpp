// The child's terminal on the screen grid. libvterm keeps the terminal's state; its screen
// layer reports every changed cell at once (damage by cell), every block it moves and every
// cursor move, and each is carried into the grid straight away, so the grid always shows what
// the terminal shows. Colours are mapped to the PC's 16-colour attribute byte and back.
#include "platform/host/child_console.hpp"

#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/code_page_437.hpp"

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

// libvterm up to 0.1.4 has three faults that any child can reach by what it prints: a control
// sequence (CSI) with more than 16 arguments writes past the emulator's argument array; REP
// (CSI n b, repeat the last character) loops for ever when the emulator holds no last
// character (nothing drawn yet, or a combining mark drawn after a cursor move); and a C1
// control written in UTF-8 (C2 80 to C2 9F) is drawn as a character of width -1, which moves
// the cursor left, off the screen at its first column. The guard follows the child's bytes
// across writes and holds each CSI back until its final byte: it keeps the first 15
// separators of a sequence (a further ";" or ":" is dropped with the digits of the argument it
// would open), carries out REP itself by drawing the last character again, and drops the
// second byte of a C1 control in UTF-8 (the emulator then shows the substitute for the broken
// character). Every other byte reaches the emulator unchanged and in order (a control code
// inside a sequence acts at once, as the emulator would act on it there).
class SequenceGuard {
  public:
    static constexpr int separators_kept = 15;
    static constexpr std::size_t digits_kept = 16;  // per argument; more say nothing more
    static constexpr std::size_t intermediates_kept = 8;

    // write(bytes) takes what the emulator may see; repeat(character, count) a REP.
    template <typename Write, typename Repeat>
    void filter(std::string_view bytes, Write&& write, Repeat&& repeat) {
        std::size_t run = 0;  // bytes[run..i) pass unchanged
        auto pass_run = [&](std::size_t end) {
            if (end > run) {
                write(bytes.substr(run, end - run));
            }
            run = end;
        };
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (where_ == Where::text) {
                if (byte == 0x1B) {
                    pass_run(i);
                    run = i + 1;
                    held_.assign(1, '\x1b');
                    where_ = Where::escape;
                } else if (after_c2_ && byte >= 0x80 && byte <= 0x9F) {
                    // The rest of a C1 control in UTF-8 is dropped; the emulator still holds
                    // the C2, so every such byte that follows is dropped too.
                    pass_run(i);
                    run = i + 1;
                    building_.clear();
                } else {
                    note_text(byte);
                }
                continue;
            }
            if (where_ == Where::string) {
                if (byte == 0x07) {
                    where_ = Where::text;
                } else if (byte == 0x1B) {
                    pass_run(i);
                    run = i + 1;
                    held_.assign(1, '\x1b');
                    where_ = Where::escape;
                }
                continue;
            }
            // An escape or a control sequence is held; run starts after it.
            run = i + 1;
            if (where_ == Where::escape) {
                escape_byte(byte, write);
            } else {
                sequence_byte(byte, write, repeat);
            }
        }
        pass_run(bytes.size());
    }

  private:
    enum class Where : unsigned char { text, escape, sequence, string };

    // The last character drawn, as its UTF-8 bytes.
    void note_text(unsigned char byte) {
        if (byte < 0x20 || byte == 0x7F) {
            return;
        }
        after_c2_ = byte == 0xC2;
        if ((byte & 0xC0) == 0x80) {
            if (!building_.empty()) {
                building_ += static_cast<char>(byte);
                if (building_.size() == building_length_) {
                    last_ = building_;
                    building_.clear();
                }
            }
            return;
        }
        building_.assign(1, static_cast<char>(byte));
        building_length_ = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        if (building_length_ == 1) {
            last_ = building_;
            building_.clear();
        }
    }

    // After ESC, as libvterm 0.1.4 reads it: intermediates (20h-2Fh) are kept and bytes it
    // ignores (7Fh and above) change nothing; "[" opens a control sequence, whatever came
    // before it; "]" and "P" open a string; any other final byte ends the escape. The escape
    // is held whole until then, so that a REP it turns out to be never reaches the emulator.
    template <typename Write>
    void escape_byte(unsigned char byte, Write& write) {
        if (byte >= 0x7F) {
            return;  // ignored by the emulator in an escape
        }
        if (byte >= 0x20 && byte <= 0x2F) {
            if (held_.size() < intermediates_kept + 1) {
                held_ += static_cast<char>(byte);
            }
            return;
        }
        if (byte == '[') {
            held_ += '[';
            where_ = Where::sequence;
            separators_ = 0;
            digits_ = 0;
            count_ = 0;
            skipping_ = false;
            plain_ = true;
            return;
        }
        if (byte == 0x1B) {
            write(std::string_view(held_));  // cut short by a new escape
            held_.assign(1, '\x1b');
            return;
        }
        if (byte < 0x20 && byte != 0x18 && byte != 0x1A) {
            const char code = static_cast<char>(byte);
            write(std::string_view(&code, 1));  // a control code acts at once
            return;
        }
        held_ += static_cast<char>(byte);
        write(std::string_view(held_));
        held_.clear();
        where_ = byte == ']' || byte == 'P' ? Where::string : Where::text;
    }

    template <typename Write, typename Repeat>
    void sequence_byte(unsigned char byte, Write& write, Repeat& repeat) {
        if (byte >= '0' && byte <= '9') {
            if (!skipping_ && digits_ < digits_kept) {
                held_ += static_cast<char>(byte);
                ++digits_;
                if (separators_ == 0) {
                    count_ = std::min(count_ * 10 + (byte - '0'), 0xFFFF);
                }
            }
        } else if (byte == ';' || byte == ':') {
            skipping_ = ++separators_ > separators_kept;
            if (!skipping_) {
                held_ += static_cast<char>(byte);
                digits_ = 0;
            }
        } else if (byte >= 0x3C && byte <= 0x3F) {
            plain_ = false;  // a leader ("?", ">", ...): a private sequence, never a REP
            held_ += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte <= 0x2F) {
            plain_ = false;  // an intermediate: never a REP either
            held_ += static_cast<char>(byte);
        } else if (byte >= 0x40 && byte <= 0x7E) {
            where_ = Where::text;
            if (byte == 'b' && plain_) {
                // The emulator may still be inside what came before the REP (a sequence or a
                // string cut short by the ESC that opened it, which it never gets): CAN puts it
                // back to text, as the guard is, and does nothing there.
                write(std::string_view("\x18", 1));
                repeat(std::string_view(last_), count_ == 0 ? 1 : count_);
            } else {
                held_ += static_cast<char>(byte);
                write(std::string_view(held_));
            }
            held_.clear();
        } else if (byte == 0x1B) {
            write(std::string_view(held_));  // cut short by a new escape
            held_.assign(1, '\x1b');
            where_ = Where::escape;
        } else if (byte == 0x18 || byte == 0x1A || byte >= 0x80) {
            // CAN and SUB cancel the sequence; so does a byte above 7Fh, which is dropped for a
            // CAN: it could end a C1 control in UTF-8 begun before the sequence.
            held_ += byte >= 0x80 ? '\x18' : static_cast<char>(byte);
            write(std::string_view(held_));
            held_.clear();
            where_ = Where::text;
        } else {
            const char code = static_cast<char>(byte);
            write(std::string_view(&code, 1));  // a control code acts at once
        }
        if (!plain_ && held_.size() > 64) {
            // A sequence that cannot be a REP need not be held whole; its separators are
            // still counted.
            write(std::string_view(held_));
            held_.clear();
        }
    }

    Where where_ = Where::text;
    std::string held_;
    int separators_ = 0;
    std::size_t digits_ = 0;
    int count_ = 0;
    bool skipping_ = false;
    bool plain_ = true;
    bool after_c2_ = false;  // the last text byte opened a code point below U+0100
    std::string last_;
    std::string building_;
    std::size_t building_length_ = 0;
};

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
