// Entries of a listing in the order of their host names, byte by byte (the order in which case
// twins take a DOS name and long names take their aliases).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/files/listing_entries.hpp"

namespace ondrel::platform {

// Sorts entry numbers by their host names as the names compare byte by byte (a shorter name
// before every longer one it begins), by eight bytes at a time: a run that agrees on them goes
// on by the next eight, so that names which begin alike (thousands of "quarterly report N")
// are never compared whole. Entries with one name keep their order.
void sort_by_host_name(std::vector<std::uint32_t>& indices, const ListingEntries& entries);

}  // namespace ondrel::platform
