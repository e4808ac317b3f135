// The DOS name of every entry of a freshly read directory. Host names that are a valid DOS
// name take it in the order of own_name_precedence.hpp: the exact spelling, then the
// lower-case one, then the other spellings in host-name order, so that of two such twins the
// first keeps the name; then the aliases issued before, while no real name has taken them;
// then new aliases in host-name order.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/host/files/listing_entries.hpp"

namespace ondrel::platform {

// Each entry's dos_name is set (left empty when no name was left); the result marks the
// entries given an alias by this read. alias_of_host and host_of_alias hold the aliases
// issued before; next_number the next number to try per alias base.
std::vector<bool> assign_dos_names(
    ListingEntries& entries, const std::unordered_map<std::string, std::string>& alias_of_host,
    const std::unordered_map<std::string, std::string>& host_of_alias,
    std::unordered_map<std::string, unsigned>& next_number);

}  // namespace ondrel::platform
