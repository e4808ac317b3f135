// The forms of a user.DOSATTRIB value. Samba 3, Wine and dosemu2 write the Windows attribute
// mask as text ("0x22", dosemu2 with a trailing NUL); Samba 4 writes a little-endian NDR blob:
// the same hex text with its NUL (levels 1-3, empty for levels 4 and 5), padding to an even
// offset, the version and the union level as two 16-bit numbers, padding to a multiple of 4,
// then the level's record. The mask is the record's first field in level 1 and its second
// (after the valid flags, of which 01h says the mask is valid) in the others. A value is
// written back in the form it was found in, so that a Samba share keeps its binary form and a
// file marked by Wine or dosemu2 its text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondrel::platform {

// The Windows attribute mask held in a value: the hex text where there is one (in a Samba
// blob of levels 1-3 it equals the record's mask), else the mask of a blob of levels 3-5 whose
// valid flags say it is there. No value for a form this layer cannot read.
std::optional<std::uint32_t> parse_dosattrib(std::string_view value);
// The text form written for a file that had no value: "0x" and lower-case hex without leading
// zeros.
std::string format_dosattrib(std::uint32_t mask);
// The same value with another mask, in the form it is in: text stays text (a trailing NUL
// stays), a blob keeps its version, level and every other field, and its hex text (if it
// has one) follows the mask. No value when the form cannot be read.
std::optional<std::string> dosattrib_with_mask(std::string_view value, std::uint32_t mask);

}  // namespace ondrel::platform
