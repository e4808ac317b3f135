// The DOS decisions on an entry a drive shows at the moment of a change: whether it may be
// opened, created over, deleted, deleted by a pattern or renamed. Read-only is enforced here,
// by the kernel itself, whatever the storage below would let through (a host's root user may
// write anything).
#pragma once

#include <cstdint>

#include "platform/dos/drive.hpp"
#include "platform/dos_error.hpp"

namespace ondrel::platform::dos {

// Whether a change may be made to the entry: access denied when it is read-only; when its
// attribute could not be read, the code of that failure, since the value not read may hold
// the read-only bit.
DosStatus change_allowed(const EntryNow& now);

// Opening: only files, and no write to a read-only one.
DosStatus may_open(const EntryNow& now, AccessMode mode);

// Creating over an existing entry: a file, not read-only, not hidden or system unless the
// create names those bits (hidden_system, of the new attribute).
DosStatus may_replace(const EntryNow& now, std::uint8_t hidden_system);

// Deleting one named entry: no directory, nothing read-only.
DosStatus may_remove(const EntryNow& now);

// Deleting by pattern: false passes over what a search for plain files would not return
// (hidden, system, a directory: by the attribute as a search shows it); the rest as
// may_remove.
DosResult<bool> pattern_removes(const EntryNow& now);

}  // namespace ondrel::platform::dos
