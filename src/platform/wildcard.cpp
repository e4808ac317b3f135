// The wildcard test, the 11-byte template and the attribute mask of find first/next.
#include "platform/wildcard.hpp"

#include "platform/dos_names.hpp"

namespace ondrel::platform {

bool has_wildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

namespace {

// Fills one field of the template from text; "*" fills the rest with "?" and ends it.
void fill_field(std::string& form, std::size_t start, std::size_t width, std::string_view text) {
    // Positions past the end of a short text keep the blanks the template was made with.
    for (std::size_t i = 0; i < width && i < text.size(); ++i) {
        if (text[i] == '*') {
            for (std::size_t j = i; j < width; ++j) {
                form[start + j] = '?';
            }
            return;
        }
        form[start + i] = text[i];
    }
}

}  // namespace

std::string wildcard_template(std::string_view pattern) {
    std::string upper = dos_upper(pattern);
    std::string form(11, ' ');
    // Only the first dot divides the fields; a second one lands in the extension as an ordinary
    // character. Without a dot the whole pattern goes to the name field.
    std::size_t dot = upper.find('.');
    fill_field(form, 0, 8, std::string_view(upper).substr(0, dot));
    if (dot != std::string::npos) {
        fill_field(form, 8, 3, std::string_view(upper).substr(dot + 1));
    }
    return form;
}

bool template_matches(std::string_view template_form, std::string_view directory_form) {
    // Both lengths are checked first because the loop indexes 11 bytes of each.
    if (template_form.size() != 11 || directory_form.size() != 11) {
        return false;
    }
    for (std::size_t i = 0; i < 11; ++i) {
        if (template_form[i] != '?' && template_form[i] != directory_form[i]) {
            return false;
        }
    }
    return true;
}

bool attribute_mask_admits(std::uint8_t mask, DosAttribute entry) {
    constexpr std::uint8_t special =
        DosAttribute::hidden | DosAttribute::system | DosAttribute::directory;
    // What remains are the special bits the entry has and the mask lacks: a hidden system entry
    // fails a mask with hidden alone. The volume bit is not among them, so this test does not hold
    // back a label.
    return (entry.raw() & static_cast<std::uint8_t>(~mask) & special) == 0;
}

bool mask_wants_only_volume_label(std::uint8_t mask) {
    constexpr std::uint8_t ignored = DosAttribute::read_only | DosAttribute::archive;
    // Equality, not a bit test: volume together with directory is not a search for the label
    // alone.
    return (mask & static_cast<std::uint8_t>(~ignored)) == DosAttribute::volume;
}

}  // namespace ondrel::platform
