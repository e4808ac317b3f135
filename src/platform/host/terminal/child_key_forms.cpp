// The keys for a child program. See child_key_forms.hpp.
#include "platform/host/terminal/child_key_forms.hpp"

#include <array>
#include <utility>

#include "platform/host/terminal/bios_keys.hpp"

namespace ondrel::platform::terminal {

namespace {

constexpr char escape = '\x1b';

// xterm's modifier parameters of the variants a BIOS key tells apart: plain 1, Alt 3, Ctrl 5;
// function keys also Shift 2.
struct Variant {
    Modifiers modifiers;
    int parameter;
};
constexpr std::array<Variant, 3> grey_variants = {{
    {{}, 1},
    {{.alt = true}, 3},
    {{.ctrl = true}, 5},
}};
constexpr std::array<Variant, 4> function_variants = {{
    {{}, 1},
    {{.shift = true}, 2},
    {{.alt = true}, 3},
    {{.ctrl = true}, 5},
}};

// A grey key's xterm form: a final byte (CSI or, in application cursor mode, SS3, for those
// whose form follows the mode) or a number before "~".
struct GreyForm {
    const GreyKey* key;
    char final_byte;  // or 0
    int number;       // with "~"
    bool follows_mode;
};
constexpr std::array<GreyForm, 11> grey_forms = {{
    {&grey::up, 'A', 0, true},
    {&grey::down, 'B', 0, true},
    {&grey::right, 'C', 0, true},
    {&grey::left, 'D', 0, true},
    {&grey::home, 'H', 0, true},
    {&grey::end, 'F', 0, true},
    {&grey::centre, 'E', 0, true},
    {&grey::insert, 0, 2, false},
    {&grey::erase, 0, 3, false},
    {&grey::page_up, 0, 5, false},
    {&grey::page_down, 0, 6, false},
}};

// F1-F4 by final byte (SS3 plain), F5-F12 by number.
constexpr std::array<char, 4> function_finals = {'P', 'Q', 'R', 'S'};
constexpr std::array<int, 8> function_numbers = {15, 17, 18, 19, 20, 21, 23, 24};

constexpr Key shift_tab{0, 0x0F};

std::string csi_form(int number, int parameter, char final_byte) {
    std::string form = "\x1b[";
    if (number != 0 || parameter != 1) {
        form += std::to_string(number != 0 ? number : 1);
    }
    if (parameter != 1) {
        form += ";" + std::to_string(parameter);
    }
    return form + final_byte;
}

// A plain cursor key, Home, End or keypad 5: its form follows the cursor mode.
bool follows_mode(const Key& key) {
    for (const GreyForm& form : grey_forms) {
        if (form.follows_mode && key == grey_key(*form.key, {})) {
            return true;
        }
    }
    return false;
}

// An entry's form in the child's cursor mode: a single-final CSI or SS3 form changes with it.
std::string in_cursor_mode(std::string form, bool application_cursor) {
    if (form.size() == 3 && form[0] == escape && (form[1] == 'O' || form[1] == '[')) {
        form[1] = application_cursor ? 'O' : '[';
    }
    return form;
}

// The keypad's application forms from the user's terminal: ESC O and a final byte that the
// decoder takes as a keypad character.
bool is_keypad_form(std::string_view typed) {
    return typed.size() == 3 && typed[0] == escape && typed[1] == 'O';
}

}  // namespace

std::string xterm_key_form(const Key& key, bool application_cursor) {
    if (key.code != 0) {
        return {};
    }
    if (key == shift_tab) {
        return "\x1b[Z";
    }
    for (const GreyForm& form : grey_forms) {
        for (const Variant& variant : grey_variants) {
            if (key != grey_key(*form.key, variant.modifiers)) {
                continue;
            }
            if (form.final_byte == 0) {
                return csi_form(form.number, variant.parameter, '~');
            }
            if (variant.parameter == 1 && application_cursor && form.follows_mode) {
                return std::string("\x1bO") + form.final_byte;
            }
            return csi_form(0, variant.parameter, form.final_byte);
        }
    }
    for (int n = 1; n <= 12; ++n) {
        for (const Variant& variant : function_variants) {
            if (key != function_key(n, variant.modifiers)) {
                continue;
            }
            if (n <= 4) {
                const char final_byte = function_finals[static_cast<std::size_t>(n - 1)];
                return variant.parameter == 1 ? std::string("\x1bO") + final_byte
                                              : csi_form(1, variant.parameter, final_byte);
            }
            return csi_form(function_numbers[static_cast<std::size_t>(n - 5)], variant.parameter,
                            '~');
        }
    }
    return {};
}

ChildKeyForms::ChildKeyForms(std::vector<KeySequence> user_keys,
                             std::vector<KeySequence> child_forms)
    : user_keys_(std::move(user_keys)), child_forms_(std::move(child_forms)) {}

std::string ChildKeyForms::form_of(const Key& key, std::string_view typed,
                                   const ChildKeyModes& modes) const {
    if (key.code != 0) {
        if (is_keypad_form(typed)) {
            return modes.application_keypad ? std::string(typed)
                                            : std::string(1, static_cast<char>(key.code));
        }
        return std::string(typed);
    }
    std::string xterm = xterm_key_form(key, modes.application_cursor);
    if (xterm.empty()) {
        return std::string(typed);  // Alt with a letter, and the like: as typed
    }
    for (const KeySequence& form : child_forms_) {
        if (form.key == key) {
            return follows_mode(key) ? in_cursor_mode(form.bytes, modes.application_cursor)
                                     : form.bytes;
        }
    }
    return xterm;
}

std::string ChildKeyForms::encode(std::string_view typed, const ChildKeyModes& modes,
                                  bool settled) {
    pending_.append(typed);
    std::string out;
    std::size_t used = 0;
    while (used < pending_.size()) {
        const std::string_view rest = std::string_view(pending_).substr(used);
        const DecodeStep step = decode_key(rest, settled, user_keys_);
        if (step.status == DecodeStatus::need_more) {
            break;
        }
        const std::string_view bytes = rest.substr(0, step.length);
        if (step.status == DecodeStatus::key) {
            out += form_of(step.key, bytes, modes);
        } else if (bytes.front() != escape) {
            out.append(bytes);  // text the code page cannot hold still reaches the child
        }
        used += step.length;
    }
    pending_.erase(0, used);
    return out;
}

}  // namespace ondrel::platform::terminal
