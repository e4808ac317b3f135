// Which of the host names that spell one DOS name holds it as its own name. The exact spelling
// (the DOS name itself, its code page letters as UTF-8) comes first, then the lower-case one
// (its ASCII letters in lower case, as this layer names the files it creates and as most host
// programs name theirs), then every other spelling (mixed case, accented letters) in host byte
// order; a spelling that comes later gets an alias. Two looks at the host so settle a name held
// by either of its usual spellings without the directory being read (dos_name_holder.hpp); only
// a name held by some other spelling needs the listing, which gives it to the lowest of them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ondrel::platform {

enum class SpellingRank : std::uint8_t { exact, lower_case, other };

// The spellings that hold a DOS name before any other, in the order they hold it: the exact
// spelling and, when it differs (the name has an ASCII letter), the lower-case one.
struct LeadingSpellings {
    std::array<std::string, 2> names;
    std::size_t count = 0;
};
LeadingSpellings leading_spellings(std::string_view dos_name);

// The rank of a host name that spells dos_name as its own name (its alias basis needs no tail
// and is dos_name).
SpellingRank spelling_rank(std::string_view host_name, std::string_view dos_name);

}  // namespace ondrel::platform
