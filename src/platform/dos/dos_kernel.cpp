// The DOS kernel's set-up, its paths on the drives, and the handle calls that open and create
// files. Every path is taken apart here and its directory found by its drive for the call at
// hand; the other handle calls are in kernel_handles.cpp, the searches in kernel_find.cpp, the
// deletes in kernel_delete.cpp and the other directory services in kernel_directories.cpp.
#include "platform/dos/dos_kernel.hpp"

#include <utility>

#include "platform/dos/entry_rules.hpp"
#include "platform/dos/find_matches.hpp"

namespace ondrel::platform::dos {

DosKernel::DosKernel(Drives&& drives, DeviceBackend& devices, StampSource now)
    : devices_(&devices), now_(std::move(now)) {
    for (auto& [letter, drive] : drives) {
        if (drive) {
            drives_.emplace(letter, MountedDrive{std::move(drive), {}});
        }
    }
    if (drives_.count('C') == 0 && !drives_.empty()) {
        current_drive_ = drives_.begin()->first;
    }
}

DosKernel::~DosKernel() = default;

const DirectoryPath* DosKernel::current_path(char letter) const {
    auto it = drives_.find(letter);
    return it == drives_.end() ? nullptr : &it->second.current;
}

DosKernel::MountedDrive* DosKernel::mounted(char letter) {
    auto it = drives_.find(letter);
    return it == drives_.end() ? nullptr : &it->second;
}

const DosKernel::MountedDrive* DosKernel::mounted_by_number(std::uint8_t drive) const {
    if (drive > 26) {
        return nullptr;
    }
    const char letter = drive == 0 ? current_drive_ : static_cast<char>('A' + drive - 1);
    auto it = drives_.find(letter);
    return it == drives_.end() ? nullptr : &it->second;
}

DosResult<DosKernel::Resolved> DosKernel::resolve(const std::string& path, DosFunction function) {
    Resolved result;
    result.letter = path_drive_letter(path, current_drive_);
    if (path.empty()) {
        return DosError::path_not_found;
    }
    // A letter that maps no drive is "invalid drive" for every call, so that the shell
    // reports the device as unavailable.
    result.mounted = mounted(result.letter);
    if (result.mounted == nullptr) {
        return DosError::invalid_drive;
    }
    DosResult<DosPath> parsed = parse_dos_path(path, current_drive_, result.mounted->current);
    if (!parsed) {
        return parsed.error();
    }
    DosResult<std::unique_ptr<DriveDirectory>> directory =
        result.mounted->drive->open_directory(parsed->directories, function);
    if (!directory) {
        return directory.error();
    }
    result.directory = std::move(*directory);
    result.has_last = parsed->has_last;
    result.last = std::move(parsed->last);
    // Device names are recognised in every existing directory before the drive is asked.
    if (result.has_last && result.last.status == ComponentStatus::name) {
        result.device = dos_device_from_name(result.last.name);
    }
    return result;
}

DosResult<DosKernel::Resolved> DosKernel::resolve_file(const std::string& path,
                                                       DosFunction function) {
    DosResult<Resolved> resolved = resolve(path, function);
    if (resolved && !resolved->has_last) {
        return DosError::path_not_found;
    }
    if (resolved && resolved->last.status != ComponentStatus::name) {
        return DosError::file_not_found;
    }
    return resolved;
}

DosResult<DosKernel::Resolved> DosKernel::resolve_pattern(const std::string& pattern) {
    DosResult<Resolved> resolved = resolve(pattern, DosFunction::find_first);
    if (resolved && !resolved->has_last) {
        return DosError::no_more_files;
    }
    if (resolved && resolved->last.status == ComponentStatus::invalid) {
        return DosError::path_not_found;
    }
    return resolved;
}

DosResult<Handle> DosKernel::add_device(DosDevice device, AccessMode mode, std::uint8_t drive) {
    OpenFile file;
    file.is_device = true;
    file.device = device;
    file.mode = mode;
    file.drive = drive;
    return handles_.add(std::move(file));
}

DosResult<Handle> DosKernel::add_file(std::unique_ptr<DriveFile> opened, AccessMode mode,
                                      std::uint8_t drive, bool archive_settled) {
    OpenFile file;
    file.identity = opened->identity();
    file.file = std::move(opened);
    file.mode = mode;
    file.drive = drive;
    file.archive_settled = archive_settled;
    return handles_.add(std::move(file));
}

DosResult<Handle> DosKernel::open(const std::string& path, AccessMode mode) {
    DosResult<Resolved> resolved = resolve_file(path, DosFunction::open);
    if (!resolved) {
        return resolved.error();
    }
    Resolved& where = *resolved;
    if (where.device) {
        return add_device(*where.device, mode, where.drive_index());
    }
    // Opening for writing only is how a file is opened to be emptied: never while it is open
    // on another handle ("copy a.txt a.txt"). Read-write (Update) keeps the contents and is
    // allowed.
    auto decide = [&](const EntryNow& now) -> DosStatus {
        if (DosStatus allowed = may_open(now, mode); !allowed) {
            return allowed;
        }
        if (mode == AccessMode::write_only && handles_.is_open(now.identity)) {
            return DosError::sharing_violation;
        }
        return {};
    };
    DosResult<std::unique_ptr<DriveFile>> file =
        where.directory->open_file(where.last.name, mode, mode != AccessMode::read_only, decide);
    if (!file) {
        return file.error();
    }
    return add_file(std::move(*file), mode, where.drive_index(), false);
}

DosResult<Handle> DosKernel::create(const std::string& path, DosAttribute attribute) {
    DosResult<Resolved> resolved = resolve_file(path, DosFunction::create);
    if (!resolved) {
        return resolved.error();
    }
    Resolved& where = *resolved;
    if (where.device) {
        // Creating a device opens it; nothing is emptied.
        return add_device(*where.device, AccessMode::read_write, where.drive_index());
    }
    // Only read-only, hidden, system and archive can be given to a new file.
    if (attribute.has(DosAttribute::volume) || attribute.has(DosAttribute::directory)) {
        return DosError::access_denied;
    }
    // No entry is made with a blank in front (an existing one of the name may be emptied).
    if (where.last.leading_blank) {
        DosResult<std::optional<FoundEntry>> existing =
            where.directory->look_up(where.last.name, EntryDetail::name, DosFunction::create);
        if (!existing) {
            return existing.error();
        }
        if (!*existing) {
            return DosError::access_denied;
        }
    }
    // An existing file is emptied only if it may be, and never while another handle reads it.
    const std::uint8_t hidden_system =
        attribute.raw() & (DosAttribute::hidden | DosAttribute::system);
    auto decide = [&](const EntryNow& now) -> DosStatus {
        if (DosStatus allowed = may_replace(now, hidden_system); !allowed) {
            return allowed;
        }
        if (handles_.is_open(now.identity)) {
            return DosError::sharing_violation;
        }
        return {};
    };
    DosResult<std::unique_ptr<DriveFile>> file =
        where.directory->create_file(where.last.name, attribute, decide);
    if (!file) {
        return file.error();
    }
    // Read-only holds from now on; this handle may still write, as in DOS. Archive was given
    // with the create.
    return add_file(std::move(*file), AccessMode::read_write, where.drive_index(), true);
}

}  // namespace ondrel::platform::dos
