// The order in which the spellings of a DOS name hold it: see own_name_precedence.hpp.
#include "platform/host/files/own_name_precedence.hpp"

#include "platform/dos_names.hpp"

namespace ondrel::platform {

// Lists the one or two host spellings that hold a DOS name first, then ranks a host name by its
// index in that list, so the list's order must match SpellingRank's values.
LeadingSpellings leading_spellings(std::string_view dos_name) {
    LeadingSpellings spellings;
    spellings.names[0] = dos_name_to_host(dos_name);
    std::string lower(dos_name);
    bool has_letter = false;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
            has_letter = true;
        }
    }
    spellings.count = 1;
    // With no letter lowered, a second spelling would repeat the first: "12.3" gets one, "A1.TXT"
    // also "a1.txt".
    if (has_letter) {
        spellings.names[1] = dos_name_to_host(lower);
        spellings.count = 2;
    }
    return spellings;
}

SpellingRank spelling_rank(std::string_view host_name, std::string_view dos_name) {
    const LeadingSpellings leading = leading_spellings(dos_name);
    // Stops at count, so an unfilled second name is never compared.
    for (std::size_t rank = 0; rank < leading.count; ++rank) {
        if (leading.names[rank] == host_name) {
            return static_cast<SpellingRank>(rank);
        }
    }
    return SpellingRank::other;
}

}  // namespace ondrel::platform
