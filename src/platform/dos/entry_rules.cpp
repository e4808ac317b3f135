/*
 * Answers whether one entry, as a drive shows it at the moment of a change, may be opened, created
 * over or deleted. Kind is judged first, then change_allowed settles read-only, and nothing here
 * touches storage or keeps state.
 */
#include "platform/dos/entry_rules.hpp"

#include "platform/wildcard.hpp"

namespace ondrel::platform::dos {

DosStatus change_allowed(const EntryNow& now) {
    // Comes before the read-only test, as an attribute that failed to read may show that bit
    // clear.
    if (now.attribute_error != DosError::none) {
        return now.attribute_error;
    }
    if (now.attribute.is_read_only()) {
        return DosError::access_denied;
    }
    return {};
}

DosStatus may_open(const EntryNow& now, AccessMode mode) {
    // Directories, and what the storage holds besides files (some act on being opened), are
    // no DOS files.
    if (now.kind != EntryKind::file) {
        return DosError::access_denied;
    }
    return mode == AccessMode::read_only ? DosStatus() : change_allowed(now);
}

DosStatus may_replace(const EntryNow& now, std::uint8_t hidden_system) {
    if (now.kind != EntryKind::file) {
        return DosError::access_denied;
    }
    if (DosStatus allowed = change_allowed(now); !allowed) {
        return allowed;
    }
    const std::uint8_t kept = now.attribute.raw() & (DosAttribute::hidden | DosAttribute::system);
    // A file stored hidden and system, created over with hidden alone, leaves system unmatched and
    // is refused.
    if ((kept & ~hidden_system) != 0) {
        return DosError::access_denied;
    }
    return {};
}

DosStatus may_remove(const EntryNow& now) {
    if (now.kind == EntryKind::directory) {
        return DosError::access_denied;
    }
    return change_allowed(now);
}

DosResult<bool> pattern_removes(const EntryNow& now) {
    // Must precede may_remove: a hidden read-only file is passed over, where an error would end
    // the run.
    if (!attribute_mask_admits(0, now.attribute)) {
        return false;
    }
    if (DosStatus allowed = may_remove(now); !allowed) {
        return allowed.error();
    }
    return true;
}

}  // namespace ondrel::platform::dos
