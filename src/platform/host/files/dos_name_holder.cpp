// The holder of a DOS name found by its leading spellings: see dos_name_holder.hpp.
#include "platform/host/files/dos_name_holder.hpp"

#include "platform/dos_names.hpp"
#include "platform/host/files/own_name_precedence.hpp"
#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

bool find_own_name_holder(int directory_fd, std::string_view dos_name, std::string& host_name,
                          struct stat& info) {
    LeadingSpellings spellings = leading_spellings(dos_name);
    const AliasBasis basis = alias_basis(spellings.names[0]);
    if (basis.needs_tail || basis_name(basis) != dos_name) {
        return false;  // no name of its own (an alias, a device, a name no entry keeps)
    }
    for (std::size_t rank = 0; rank < spellings.count; ++rank) {
        const ObjectStat found = stat_entry(directory_fd, spellings.names[rank].c_str());
        if (found.ok()) {
            host_name = std::move(spellings.names[rank]);
            info = found.info;
            return true;
        }
        if (found.error_number != ENOENT) {
            return false;
        }
    }
    return false;
}

}  // namespace ondrel::platform
