// The host spelling of a new entry: see new_host_name.hpp.
#include "platform/host/files/new_host_name.hpp"

#include "platform/dos_names.hpp"

namespace ondrel::platform {

std::string new_host_name(std::string_view dos_name) {
    // Every byte of a code page letter's UTF-8 is above 7Fh, so only ASCII letters change.
    std::string host = dos_name_to_host(dos_name);
    for (char& c : host) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return host;
}

}  // namespace ondrel::platform
