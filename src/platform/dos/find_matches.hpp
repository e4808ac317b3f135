// What a search holds between find first and find next: the matches found at find first, in
// the order they are handed out, and how far the search has come.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/dos/found_entry.hpp"
#include "platform/dos_types.hpp"

namespace ondrel::platform::dos {

class FindMatches {
  public:
    std::vector<FoundEntry> matches;
    std::size_t next = 0;

    // The matches of a search, made empty on first use.
    static FindMatches& of(FindState& state);
};

}  // namespace ondrel::platform::dos
