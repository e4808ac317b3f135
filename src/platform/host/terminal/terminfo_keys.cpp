// The terminfo key capabilities as PC keys. See terminfo_keys.hpp.
#include "platform/host/terminal/terminfo_keys.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "platform/host/terminal/bios_keys.hpp"

namespace ondrel::platform::terminal {

namespace {

// A grey key's capabilities: the plain one, and the base of the modified ones (kUP, kUP3 ...
// kUP8 with xterm's modifier numbers; the base alone is Shift).
struct GreyName {
    const char* plain;
    const char* modified;
    const GreyKey* key;
};
constexpr std::array<GreyName, 10> grey_names = {{
    {"kcuu1", "kUP", &grey::up},
    {"kcud1", "kDN", &grey::down},
    {"kcub1", "kLFT", &grey::left},
    {"kcuf1", "kRIT", &grey::right},
    {"khome", "kHOM", &grey::home},
    {"kend", "kEND", &grey::end},
    {"kich1", "kIC", &grey::insert},
    {"kdch1", "kDC", &grey::erase},
    {"kpp", "kPRV", &grey::page_up},
    {"knp", "kNXT", &grey::page_down},
}};

// Other keys with a capability of their own. The keypad's corners and centre, with Num Lock
// off; the VT220's Find and Select where the PC has Home and End; scroll back and forward
// (Shift+Up, Shift+Down).
struct NamedKey {
    const char* name;
    Key key;
};
constexpr std::array<NamedKey, 14> named_keys = {{
    {"ka1", {0, grey::home.plain}},
    {"ka3", {0, grey::page_up.plain}},
    {"kb2", {0, grey::centre.plain}},
    {"kbeg", {0, grey::centre.plain}},
    {"kc1", {0, grey::end.plain}},
    {"kc3", {0, grey::page_down.plain}},
    {"kfnd", {0, grey::home.plain}},
    {"kslt", {0, grey::end.plain}},
    {"kll", {0, grey::end.plain}},
    {"kri", {0, grey::up.plain}},
    {"kind", {0, grey::down.plain}},
    {"kcbt", {0, 0x0F}},  // Shift+Tab
    {"kent", {0x0D, 0x1C}},
    {"kbs", {0x08, 0x0E}},
}};

// The keypad's own capabilities: where the decoder already takes the sequence as a key of the
// same place on the keypad (application keypad digits), its reading stands.
bool is_keypad_name(std::string_view name) {
    return name == "ka1" || name == "ka3" || name == "kb2" || name == "kbeg" || name == "kc1" ||
           name == "kc3";
}

constexpr int highest_function = 63;

std::optional<Key> function_capability(int number, bool vt220_numbering) {
    if (number >= 1 && number <= 12) {
        return function_key(number, {});
    }
    if (vt220_numbering) {
        // F13-F20 are Shift+F3-F10, F21/F22 Shift+F11/F12, F23-F34 Ctrl+F1-F12, then the
        // same with Ctrl+Shift (which the BIOS gives as Ctrl).
        if (number >= 13 && number <= 22) {
            return function_key(number - 10, {.shift = true});
        }
        if (number >= 23 && number <= 34) {
            return function_key(number - 22, {.ctrl = true});
        }
        if (number >= 35 && number <= 44) {
            return function_key(number - 32, {.shift = true, .ctrl = true});
        }
        return std::nullopt;
    }
    if (number < 13 || number > highest_function) {
        return std::nullopt;
    }
    const int group = (number - 1) / 12;  // 1 Shift, 2 Ctrl, 3 Ctrl+Shift, 4 Alt, 5 Alt+Shift
    const int key = (number - 1) % 12 + 1;
    const Modifiers modifiers{.shift = group == 1 || group == 3 || group == 5,
                              .alt = group >= 4,
                              .ctrl = group == 2 || group == 3};
    return function_key(key, modifiers);
}

}  // namespace

std::optional<Key> terminfo_key(const std::string& name, bool vt220_numbering) {
    for (const GreyName& grey_name : grey_names) {
        if (name == grey_name.plain) {
            return grey_key(*grey_name.key, {});
        }
        const std::string_view base(grey_name.modified);
        if (name.starts_with(base)) {
            const std::string_view rest = std::string_view(name).substr(base.size());
            if (rest.empty()) {
                return grey_key(*grey_name.key, {.shift = true});
            }
            if (rest.size() == 1 && rest[0] >= '3' && rest[0] <= '8') {
                return grey_key(*grey_name.key, modifiers_from_parameter(rest[0] - '0'));
            }
        }
    }
    for (const NamedKey& named : named_keys) {
        if (name == named.name) {
            return named.key;
        }
    }
    if (name.size() > 2 && name.starts_with("kf") &&
        name.find_first_not_of("0123456789", 2) == std::string::npos && name.size() <= 4) {
        return function_capability(std::stoi(name.substr(2)), vt220_numbering);
    }
    return std::nullopt;
}

const std::vector<std::string>& terminfo_key_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        all.reserve(grey_names.size() * 8 + named_keys.size() + highest_function);
        for (const GreyName& grey_name : grey_names) {
            all.emplace_back(grey_name.plain);
        }
        for (const NamedKey& named : named_keys) {
            all.emplace_back(named.name);
        }
        for (int number = 1; number <= highest_function; ++number) {
            all.push_back("kf" + std::to_string(number));
        }
        for (const GreyName& grey_name : grey_names) {
            all.emplace_back(grey_name.modified);
            for (char m = '3'; m <= '8'; ++m) {
                all.push_back(std::string(grey_name.modified) + m);
            }
        }
        return all;
    }();
    return names;
}

std::vector<KeySequence> terminfo_key_forms(const CapabilityLookup& lookup) {
    const bool vt220_numbering = lookup("kf13") == "\x1b[25~";
    std::vector<KeySequence> forms;
    for (const std::string& name : terminfo_key_names()) {
        const std::string bytes = lookup(name.c_str());
        std::optional<Key> key = terminfo_key(name, vt220_numbering);
        if (bytes.empty() || !key ||
            std::any_of(forms.begin(), forms.end(),
                        [&](const KeySequence& form) { return form.key == *key; })) {
            continue;
        }
        forms.push_back({bytes, *key});
    }
    return forms;
}

std::vector<KeySequence> terminfo_key_table(const CapabilityLookup& lookup) {
    const bool vt220_numbering = lookup("kf13") == "\x1b[25~";
    std::vector<KeySequence> table;
    std::vector<std::string> seen;
    for (const std::string& name : terminfo_key_names()) {
        const std::string bytes = lookup(name.c_str());
        std::optional<Key> key = terminfo_key(name, vt220_numbering);
        if (bytes.empty() || !key) {
            continue;
        }
        // The first name of a sequence holds it (an entry may give one sequence two names).
        if (std::find(seen.begin(), seen.end(), bytes) != seen.end()) {
            continue;
        }
        seen.push_back(bytes);
        const DecodeStep common = decode_key(bytes, true);
        const bool read_so = common.status == DecodeStatus::key && common.length == bytes.size();
        if (read_so &&
            (common.key == *key || (is_keypad_name(name) && common.key.scan == key->scan))) {
            continue;
        }
        table.push_back({bytes, *key});
    }
    return table;
}

}  // namespace ondrel::platform::terminal
