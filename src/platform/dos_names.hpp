// DOS file names: the code page 437 file-name upper-case table, the characters a name may
// hold, a path component cut to 8.3 as DOS cuts it, the 11-byte directory form, the reserved
// device names, and the short alias a host name gets when it is not itself a DOS name.
// Names here are code page 437 byte strings; host names are UTF-8.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_types.hpp"

namespace ondrel::platform {

// The country file-name upper-case table of code page 437 (US): a-z and some accented
// letters; é becomes plain E, ü becomes Ü.
std::uint8_t dos_upper(std::uint8_t code);
std::string dos_upper(std::string_view text);

// A byte a DOS name may hold (after upper-casing). Blanks, wildcards and the separators are
// not name characters.
bool dos_name_character(std::uint8_t code);

enum class ComponentStatus : std::uint8_t { name, wildcard, invalid };

// One path component as DOS reads it: upper-cased, split at its first dot, the base cut to 8
// and the extension to 3 characters (excess dropped silently), trailing blanks of either
// field dropped (they are the padding of the directory form). Invalid: a character no name
// may hold, a second dot, a leading dot, an empty base. A blank inside a field is part of the
// name, as DOS's create and rename take it ("X Y"); a name that begins with a blank can be
// looked up (it matches nothing) but no entry is made or renamed under it.
struct DosComponent {
    ComponentStatus status = ComponentStatus::invalid;
    std::string name;  // "BASE.EXT", or "BASE" when the extension is empty
    bool leading_blank = false;
};
DosComponent parse_dos_component(std::string_view component);

// The two fields of "BASE.EXT" as a directory entry holds them: the base cut to 8, the
// extension (after the first dot) cut to 3. "." and ".." are all base, as in a subdirectory's
// first two entries. Inline and with no library search: it is taken for every entry of a
// listing.
struct DosFormFields {
    std::string_view base;
    std::string_view extension;
};
inline DosFormFields dos_form_fields(std::string_view name) {
    if (name == "." || name == "..") {
        return {name, {}};
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '.') {
            return {name.substr(0, std::min<std::size_t>(i, 8)), name.substr(i + 1, 3)};
        }
    }
    return {name.substr(0, 8), {}};
}

// "BASE.EXT" as the 11 bytes of a directory entry (the fields blank padded, no dot).
std::string dos_directory_form(std::string_view name);

// The device a name stands for: only the base field counts ("NUL.TXT" is NUL). AUX is COM1
// and PRN is LPT1.
std::optional<DosDevice> dos_device_from_name(std::string_view name);

// A host (UTF-8) name in code page 437 with no other change; lossy is set when a character
// had no code (or the bytes were no UTF-8) and became "_".
std::string host_name_to_cp437(std::string_view host_name, bool& lossy);
// The host name of a DOS name: code page 437 bytes 80h-FFh (and 7Fh) as their UTF-8 glyphs.
std::string dos_name_to_host(std::string_view dos_name);

// The alias basis of a host name (the VFAT rule): upper case, code page 437, characters no
// name may hold as "_", blanks and leading dots removed, the extension from the last dot,
// further dots removed from the base. needs_tail: the host name is no DOS name as it stands
// (something was lost or removed, a field was too long, or the base names a device), so it
// is shown as BASE~N.EXT. A host name with blanks inside that is otherwise a DOS name in
// upper case ("X Y.TXT", as this layer creates it) is its own basis, blanks and all.
struct AliasBasis {
    std::string base;
    std::string extension;
    bool needs_tail = false;
};
AliasBasis alias_basis(std::string_view host_name);
// The basis of the alias a host name gets when a twin holds the name it spells: as
// alias_basis, but with its blanks always removed (an alias holds no blank) and a tail needed.
AliasBasis alias_tail_basis(std::string_view host_name);
// The DOS name of a basis without a tail ("BASE.EXT").
std::string basis_name(const AliasBasis& basis);
// "BASE~N.EXT", the base cut so that base, "~" and N fit in 8 characters.
std::string alias_with_tail(const AliasBasis& basis, unsigned number);
// The same written into out, which has room for alias_room bytes, from a base of at most
// eight characters and an extension of at most three; answers its length. Below a tail of
// 10,000,000 the alias is a DOS name of at most twelve bytes.
constexpr std::size_t alias_room = 16;
std::size_t write_alias_with_tail(std::string_view base, std::string_view extension,
                                  unsigned number, char* out);

}  // namespace ondrel::platform
