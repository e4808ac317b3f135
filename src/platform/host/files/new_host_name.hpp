// The host spelling of an entry the shell makes. A DOS name is case-free; the programs that
// `run` starts get their command line lower-cased, so a new file or directory is made under
// its DOS name with its ASCII letters in lower case (as a share with "default case = lower"
// stores a DOS client's names) and they find it under the name they are given. Code page
// letters above 7Fh keep their bytes, as UTF-8 of their glyphs. An existing entry keeps the
// spelling it has on the host: only new entries are named here.
#pragma once

#include <string>
#include <string_view>

namespace ondrel::platform {

std::string new_host_name(std::string_view dos_name);

}  // namespace ondrel::platform
