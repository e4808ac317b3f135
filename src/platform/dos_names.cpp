// DOS file-name rules: upper-casing, name characters, 8.3 cutting, devices and aliases.
#include "platform/dos_names.hpp"

#include <algorithm>
#include <array>

#include "platform/code_page_437.hpp"

namespace ondrel::platform {

namespace {

constexpr std::array<std::uint8_t, 256> make_upper_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned code = 0; code < 256; ++code) {
        table[code] = static_cast<std::uint8_t>(code);
    }
    for (unsigned code = 'a'; code <= 'z'; ++code) {
        table[code] = static_cast<std::uint8_t>(code - 'a' + 'A');
    }
    // The built-in US table: only these accented letters change.
    constexpr std::array<std::pair<std::uint8_t, std::uint8_t>, 25> accents = {{
        {0x81, 0x9A}, {0x82, 0x45}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41},
        {0x86, 0x8F}, {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45},
        {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F},
        {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59},
        {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5},
    }};
    for (auto [from, to] : accents) {
        table[from] = to;
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> upper_table = make_upper_table();

constexpr std::string_view other_name_characters = "!#$%&'()-@^_`{}~";

struct DeviceName {
    std::string_view name;
    DosDevice device;
};

constexpr std::array<DeviceName, 11> device_names = {{
    {"CON", DosDevice::con},
    {"AUX", DosDevice::com1},
    {"PRN", DosDevice::lpt1},
    {"NUL", DosDevice::nul},
    {"LPT1", DosDevice::lpt1},
    {"LPT2", DosDevice::lpt2},
    {"LPT3", DosDevice::lpt3},
    {"COM1", DosDevice::com1},
    {"COM2", DosDevice::com2},
    {"COM3", DosDevice::com3},
    {"COM4", DosDevice::com4},
}};

bool is_wildcard(std::uint8_t code) {
    return code == '*' || code == '?';
}

// Drops the blanks that pad a field.
void strip_field(std::string& field) {
    while (!field.empty() && field.back() == ' ') {
        field.pop_back();
    }
}

}  // namespace

std::uint8_t dos_upper(std::uint8_t code) {
    return upper_table[code];
}

std::string dos_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(dos_upper(static_cast<std::uint8_t>(c)));
    }
    return out;
}

constexpr std::array<bool, 256> make_name_character_table() {
    std::array<bool, 256> table{};
    for (unsigned code = 0; code < 256; ++code) {
        // 7Fh and the code-page letters 80h-FFh, letters, digits and the other characters.
        table[code] = code >= 0x7F || (code >= 'A' && code <= 'Z') ||
                      (code >= 'a' && code <= 'z') || (code >= '0' && code <= '9') ||
                      other_name_characters.find(static_cast<char>(code)) != std::string_view::npos;
    }
    return table;
}

constexpr std::array<bool, 256> name_character_table = make_name_character_table();

bool dos_name_character(std::uint8_t code) {
    return name_character_table[code];
}

DosComponent parse_dos_component(std::string_view component) {
    DosComponent result;
    std::string upper = dos_upper(component);
    if (upper.empty() || upper.front() == '.') {
        return result;  // ".PROFILE" and the like are no DOS names
    }
    std::size_t dot = upper.find('.');
    std::string base = upper.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : upper.substr(dot + 1);
    if (extension.find('.') != std::string::npos) {
        return result;  // "A.B.C"
    }
    bool wildcard = false;
    for (char c : upper) {
        auto code = static_cast<std::uint8_t>(c);
        if (is_wildcard(code)) {
            wildcard = true;
        } else if (code != '.' && code != ' ' && !dos_name_character(code)) {
            return result;
        }
    }
    if (base.size() > 8) {
        base.resize(8);
    }
    if (extension.size() > 3) {
        extension.resize(3);
    }
    // Blanks at the end of a field, also where the cut left them, are the padding of the
    // 11-byte form.
    strip_field(base);
    strip_field(extension);
    if (base.empty()) {
        return result;
    }
    result.status = wildcard ? ComponentStatus::wildcard : ComponentStatus::name;
    result.leading_blank = base.front() == ' ';
    result.name = extension.empty() ? base : base + "." + extension;
    return result;
}

std::string dos_directory_form(std::string_view name) {
    const DosFormFields fields = dos_form_fields(name);
    std::string form(11, ' ');
    std::copy(fields.base.begin(), fields.base.end(), form.begin());
    std::copy(fields.extension.begin(), fields.extension.end(), form.begin() + 8);
    return form;
}

std::optional<DosDevice> dos_device_from_name(std::string_view name) {
    // Every device's name has three or four letters: a longer base is told by its first five.
    std::size_t base_size = 0;
    while (base_size < name.size() && base_size < 5 && name[base_size] != '.') {
        ++base_size;
    }
    if (base_size != 3 && base_size != 4) {
        return std::nullopt;
    }
    const std::string_view base = name.substr(0, base_size);
    for (const DeviceName& device : device_names) {
        if (base == device.name) {
            return device.device;
        }
    }
    return std::nullopt;
}

std::string host_name_to_cp437(std::string_view host_name, bool& lossy) {
    std::string out;
    out.reserve(host_name.size());
    while (!host_name.empty()) {
        auto first = static_cast<std::uint8_t>(host_name.front());
        if (first >= 0x20 && first < 0x7F) {
            out.push_back(static_cast<char>(first));  // printable ASCII is itself in both
            host_name.remove_prefix(1);
            continue;
        }
        Utf8Step step = decode_utf8(host_name);
        if (step.status == Utf8Status::character) {
            std::optional<std::uint8_t> code = unicode_to_cp437(step.character);
            if (code && *code >= 0x20 && step.character != 0x7F) {
                out.push_back(static_cast<char>(*code));
            } else {
                // Control characters and characters the code page lacks.
                out.push_back('_');
                lossy = true;
            }
            host_name.remove_prefix(step.length);
        } else {
            // Bytes that are no UTF-8: one "_" per undecodable sequence.
            out.push_back('_');
            lossy = true;
            host_name.remove_prefix(step.status == Utf8Status::invalid && step.length > 0
                                        ? step.length
                                        : host_name.size());
        }
    }
    return out;
}

std::string dos_name_to_host(std::string_view dos_name) {
    std::string out;
    out.reserve(dos_name.size());
    for (char c : dos_name) {
        auto code = static_cast<std::uint8_t>(c);
        if (code < 0x7F) {
            out.push_back(c);
        } else {
            out += cp437_glyph_utf8(code);
        }
    }
    return out;
}

namespace {

// What a field of an alias basis makes of each code: the upper-cased code it keeps (none, 0,
// for a blank or a dot, which are removed), and a lossy bit (100h) where the code is removed
// or becomes "_" (+ , ; = [ ] and everything else no name may hold).
constexpr std::uint16_t lossy_bit = 0x100;
constexpr std::array<std::uint16_t, 256> make_field_table() {
    std::array<std::uint16_t, 256> table{};
    for (unsigned code = 0; code < 256; ++code) {
        const std::uint8_t upper = upper_table[code];
        if (code == ' ' || code == '.') {
            table[code] = lossy_bit;
        } else if (name_character_table[upper]) {
            table[code] = upper;
        } else {
            table[code] = lossy_bit | '_';
        }
    }
    return table;
}
constexpr std::array<std::uint16_t, 256> field_table = make_field_table();

// One field of an alias basis: the codes from `from` to `to` as field_table makes them, at
// most `keep` of them, into out; answers how many.
std::size_t copy_name_field(std::string_view codes, std::size_t from, std::size_t to, char* out,
                            std::size_t keep, bool& lossy) {
    std::size_t count = 0;
    std::uint16_t lost = 0;
    for (std::size_t i = from; i < to && count < keep; ++i) {
        const std::uint16_t made = field_table[static_cast<std::uint8_t>(codes[i])];
        lost |= made;
        out[count] = static_cast<char>(made & 0xFFU);
        count += (made & 0xFFU) != 0 ? 1 : 0;
    }
    lossy = lossy || (lost & lossy_bit) != 0;
    return count;
}

// The basis of code page 437 bytes, in one pass and without a copy: blanks are removed,
// characters no name may hold become "_", dots in front and at the end are dropped, the
// extension follows the last dot left and the other dots leave the base.
AliasBasis basis_of_codes(std::string_view codes, bool lossy) {
    AliasBasis basis;
    const std::size_t size = codes.size();
    // Upper-casing leaves blanks and dots as they are, so the codes are looked at as they stand.
    auto code_at = [&codes](std::size_t i) { return codes[i]; };
    // The first and last code that is neither a blank nor a dot.
    std::size_t first = 0;
    while (first < size && (code_at(first) == ' ' || code_at(first) == '.')) {
        ++first;
    }
    if (first == size) {
        basis.base.push_back('_');  // nothing but dots and blanks
        basis.needs_tail = true;
        return basis;
    }
    std::size_t last = size - 1;
    while (code_at(last) == ' ' || code_at(last) == '.') {
        --last;
    }
    // Whatever lies outside is dots and blanks, which are removed.
    lossy = lossy || first != 0 || last != size - 1;
    std::size_t dot = last;
    while (dot > first && code_at(dot) != '.') {
        --dot;
    }
    const bool has_extension = code_at(dot) == '.';
    const std::size_t base_end = has_extension ? dot : last + 1;
    // Of the base and extension one character more than fits is kept: enough to tell that
    // they are too long (and then a tail is needed whatever else the field holds).
    char base[9];
    char extension[4];
    basis.base.assign(base, copy_name_field(codes, first, base_end, base, sizeof base, lossy));
    if (has_extension) {
        basis.extension.assign(extension, copy_name_field(codes, dot + 1, last + 1, extension,
                                                          sizeof extension, lossy));
    }
    if (basis.base.empty()) {
        basis.base.push_back('_');
        lossy = true;
    }
    const bool too_long = basis.base.size() > 8 || basis.extension.size() > 3;
    if (basis.base.size() > 8) {
        basis.base.resize(8);
    }
    if (basis.extension.size() > 3) {
        basis.extension.resize(3);
    }
    // A host "prn.txt" could never be reached under its own name: the device wins.
    const bool device = (basis.base.size() == 3 || basis.base.size() == 4) &&
                        dos_device_from_name(basis.base).has_value();
    basis.needs_tail = lossy || too_long || device;
    return basis;
}

// The codes with their ASCII letters in upper case, every other code as it is.
std::string ascii_upper(std::string_view codes) {
    std::string upper(codes);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// The basis of code page 437 bytes that hold a blank: the name itself when it is a DOS name
// as it stands but for the case of its ASCII letters (fields within 8 and 3, no blank in front or
// at a field's end, which DOS would take as padding), as this layer creates such names, else the
// alias basis with the blanks removed.
AliasBasis basis_with_blanks(std::string_view codes, bool lossy) {
    // A DOS name has at most 8 + 1 + 3 characters; a longer one needs no parse to tell.
    if (!lossy && codes.size() <= 12) {
        DosComponent component = parse_dos_component(codes);
        if (component.status == ComponentStatus::name && !component.leading_blank &&
            component.name == ascii_upper(codes)) {
            AliasBasis basis;
            const std::size_t dot = component.name.find('.');
            basis.base = component.name.substr(0, dot);
            if (dot != std::string::npos) {
                basis.extension = component.name.substr(dot + 1);
            }
            return basis;
        }
    }
    return basis_of_codes(codes, lossy);
}

AliasBasis basis_of_host_codes(std::string_view codes, bool lossy) {
    return codes.find(' ') == std::string_view::npos ? basis_of_codes(codes, lossy)
                                                     : basis_with_blanks(codes, lossy);
}

}  // namespace

AliasBasis alias_basis(std::string_view host_name) {
    bool other = false;  // a byte outside printable ASCII
    bool blank = false;
    for (const char c : host_name) {
        const auto code = static_cast<std::uint8_t>(c);
        other |= code < 0x20 || code >= 0x7F;
        blank |= code == ' ';
    }
    if (other) {
        bool lossy = false;
        const std::string codes = host_name_to_cp437(host_name, lossy);
        return basis_of_host_codes(codes, lossy);
    }
    // The common case: the host bytes are their own code page 437 codes.
    return blank ? basis_with_blanks(host_name, false) : basis_of_codes(host_name, false);
}

AliasBasis alias_tail_basis(std::string_view host_name) {
    bool lossy = false;
    AliasBasis basis = basis_of_codes(host_name_to_cp437(host_name, lossy), lossy);
    basis.needs_tail = true;
    return basis;
}

std::string basis_name(const AliasBasis& basis) {
    std::string name = basis.base;
    if (!basis.extension.empty()) {
        name.push_back('.');
        name.append(basis.extension);
    }
    return name;
}

std::size_t write_alias_with_tail(std::string_view base, std::string_view extension,
                                  unsigned number, char* out) {
    char digits[10];  // enough for any unsigned number
    std::size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0 && count < sizeof digits);
    const std::size_t tail = count + 1;  // "~" and the digits
    const std::size_t kept = tail < 8 ? std::min<std::size_t>(base.size(), 8 - tail) : 0;
    std::size_t length = 0;
    for (std::size_t i = 0; i < kept; ++i) {
        out[length++] = base[i];
    }
    out[length++] = '~';
    while (count > 0) {
        out[length++] = digits[--count];
    }
    if (!extension.empty()) {
        out[length++] = '.';
        for (std::size_t i = 0; i < extension.size() && i < 3; ++i) {
            out[length++] = extension[i];
        }
    }
    return length;
}

std::string alias_with_tail(const AliasBasis& basis, unsigned number) {
    char alias[alias_room];
    return std::string(alias, write_alias_with_tail(basis.base, basis.extension, number, alias));
}

}  // namespace ondrel::platform
