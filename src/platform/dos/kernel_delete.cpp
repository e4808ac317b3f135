// Delete, of one named file and by pattern. The drive shows each entry as it is at the moment
// of its delete; whether it goes is decided here (entry_rules.hpp).
#include "platform/dos/dos_kernel.hpp"
#include "platform/dos/entry_rules.hpp"

namespace ondrel::platform::dos {

DosStatus DosKernel::remove(const std::string& path) {
    DosResult<Resolved> resolved = resolve(path, DosFunction::remove);
    if (!resolved) {
        return resolved.error();
    }
    Resolved& where = *resolved;
    if (DosStatus checked = names_one_entry(where.has_last, where.last, where.device.has_value());
        !checked) {
        return checked.error();
    }
    return where.directory->remove(where.last.name,
                                   [](const EntryNow& now) { return may_remove(now); });
}

DosStatus DosKernel::remove_matching(const std::string& pattern) {
    DosResult<Resolved> resolved = resolve_pattern(pattern);
    if (!resolved) {
        return resolved.error();
    }
    Resolved& where = *resolved;
    if (where.device) {
        return DosError::access_denied;  // a device is found, but is no file to delete
    }
    DosResult<bool> matched = where.directory->remove_matching(
        where.last.name, [](const EntryNow& now) { return pattern_removes(now); });
    if (!matched) {
        return matched.error();
    }
    return *matched ? DosStatus() : DosStatus(DosError::no_more_files);
}

}  // namespace ondrel::platform::dos
