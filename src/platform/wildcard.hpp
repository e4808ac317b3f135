// Find first/next matching as DOS does it: the last component of a pattern becomes an 11-byte
// template ("?" in every position a "*" covers), compared byte by byte with the 11-byte
// directory form of each entry; and the attribute mask that decides which kinds of entry a
// search may return.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_types.hpp"

namespace ondrel::platform {

// A name holding "*" or "?" names a search, not one file.
bool has_wildcard(std::string_view name);

// The 11-byte template of a pattern component: upper-cased; before the first dot the 8-byte
// name field, after it the 3-byte extension field; "*" fills the rest of its field with "?"
// and ends that field; extra characters are dropped; no dot leaves the extension blank.
std::string wildcard_template(std::string_view pattern);

// "?" matches any byte, the blank padding included; every other byte must be equal.
bool template_matches(std::string_view template_form, std::string_view directory_form);

// A search with this mask returns the entry: normal, read-only and archive entries always;
// an entry that is hidden, system or a directory only if each of those bits is in the mask.
bool attribute_mask_admits(std::uint8_t mask, DosAttribute entry);

// A mask that asks for the volume label alone (08h, ignoring read-only and archive).
bool mask_wants_only_volume_label(std::uint8_t mask);

}  // namespace ondrel::platform
