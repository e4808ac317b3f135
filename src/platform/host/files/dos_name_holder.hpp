// The host entry that holds a DOS name as its own name (not as an alias), found by looking at
// the host for the spellings that hold a name before any other (own_name_precedence.hpp)
// rather than by reading the whole directory: the exact spelling, then the lower-case one.
// Such an entry is the one a full listing gives the name. Where neither is there, the name may
// be held by another spelling or be an alias, and only the listing can tell.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace ondrel::platform {

// True, with the holder's host name and its facts (never following a last link), when the
// holder is known this way; false when the directory's listing must answer.
bool find_own_name_holder(int directory_fd, std::string_view dos_name, std::string& host_name,
                          struct stat& info);

}  // namespace ondrel::platform
