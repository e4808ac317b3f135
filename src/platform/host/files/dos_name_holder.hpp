// The host entry that holds a DOS name as its own name (not as an alias), found by looking for
// the few host names that could hold it rather than by reading the whole directory. Such an
// entry is the one a full listing gives the name: an entry that spells the name exactly takes
// it first, then the host names that differ from it only in case or accents, the lowest in
// byte order first (dos_name_assignment.cpp). Where more than a few names would have to be
// looked for, or the name may be an alias, only the listing can tell.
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
