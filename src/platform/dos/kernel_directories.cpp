// The DOS directory services besides searches and deletes: rename, change and get the
// current directory, the current drive and free space.
#include <algorithm>
#include <utility>

#include "platform/dos/dos_kernel.hpp"
#include "platform/dos/entry_rules.hpp"

namespace ondrel::platform::dos {

namespace {

bool starts_with(const DirectoryPath& path, const DirectoryPath& prefix) {
    return prefix.size() <= path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

}  // namespace

DosStatus DosKernel::rename(const std::string& old_path, const std::string& new_path) {
    MountedDrive* old_drive = mounted(path_drive_letter(old_path, current_drive_));
    MountedDrive* new_drive = mounted(path_drive_letter(new_path, current_drive_));
    if (old_drive == nullptr || new_drive == nullptr) {
        return DosError::invalid_drive;
    }
    if (old_drive != new_drive) {
        return DosError::not_same_device;
    }
    DosResult<Resolved> from = resolve(old_path, DosFunction::rename);
    if (!from) {
        return from.error();
    }
    DosResult<Resolved> to = resolve(new_path, DosFunction::rename);
    if (!to) {
        return to.error();
    }
    for (const Resolved* side : {&*from, &*to}) {
        if (DosStatus checked =
                names_one_entry(side->has_last, side->last, side->device.has_value());
            !checked) {
            return checked.error();
        }
    }
    // DOS never replaces an existing entry, and makes no entry with a blank in front. A
    // read-only file keeps its name, as it is kept from being deleted. A directory may take a
    // new name within its parent, but not move, nor be one that holds the drive's current
    // directory.
    auto decide = [&](const EntryNow& now) -> DosStatus {
        DosResult<std::optional<FoundEntry>> taken =
            to->directory->look_up(to->last.name, EntryDetail::name, DosFunction::rename);
        if (!taken) {
            return taken.error();
        }
        if (*taken || to->last.leading_blank) {
            return DosError::access_denied;
        }
        if (now.kind != EntryKind::directory) {
            return change_allowed(now);
        }
        if (to->directories() != from->directories()) {
            return DosError::access_denied;
        }
        DirectoryPath renamed = from->directories();
        renamed.push_back(from->last.name);
        if (starts_with(old_drive->current, renamed)) {
            return DosError::remove_current_directory;
        }
        return {};
    };
    return old_drive->drive->rename(*from->directory, from->last.name, *to->directory,
                                    to->last.name, decide);
}

DosStatus DosKernel::change_directory(const std::string& path) {
    DosResult<Resolved> resolved = resolve(path, DosFunction::change_directory);
    if (!resolved) {
        return resolved.error();
    }
    Resolved& where = *resolved;
    DirectoryPath directories = where.directories();
    if (where.has_last) {
        if (where.last.status != ComponentStatus::name || where.device) {
            return DosError::path_not_found;
        }
        // The directory must be there now; later uses find it again.
        directories.push_back(where.last.name);
        DosResult<std::unique_ptr<DriveDirectory>> entered =
            where.mounted->drive->open_directory(directories, DosFunction::change_directory);
        if (!entered) {
            return entered.error();
        }
    }
    if (directory_text(directories).size() > most_current_directory_length) {
        return DosError::path_not_found;
    }
    where.mounted->current = std::move(directories);
    return {};
}

DosResult<std::string> DosKernel::current_directory(std::uint8_t drive) const {
    const MountedDrive* found = mounted_by_number(drive);
    if (found == nullptr) {
        return DosError::invalid_drive;
    }
    return directory_text(found->current);
}

std::uint8_t DosKernel::current_drive() const {
    return static_cast<std::uint8_t>(current_drive_ - 'A');
}

DosResult<DiskFree> DosKernel::free_space(std::uint8_t drive) const {
    const MountedDrive* found = mounted_by_number(drive);
    if (found == nullptr) {
        return DosError::invalid_drive;
    }
    return found->drive->free_space();
}
}  // namespace ondrel::platform::dos
