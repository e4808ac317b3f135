// The DOS directory services on host directories: delete, rename, change and get the current
// directory, the current drive, free space, and the host directory a child process starts
// in. Each acts on the entry as the host finds it beneath the drive's root at that moment.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "platform/host/files/dos_attributes.hpp"
#include "platform/host/files/file_system_state.hpp"
#include "platform/host/files/host_dos_file_system.hpp"
#include "platform/host/files/host_rename.hpp"
#include "platform/host/files/new_host_name.hpp"
#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

namespace {

using detail::Drive;
using detail::FileSystemState;
using detail::ResolvedPath;

// The drive letter a path names (before anything is resolved).
char path_drive_letter(const FileSystemState& state, const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        return static_cast<char>(dos_upper(static_cast<std::uint8_t>(path[0])));
    }
    return state.current_drive;
}

bool starts_with(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
    if (prefix.size() > path.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (path[i] != prefix[i]) {
            return false;
        }
    }
    return true;
}

Drive* drive_by_number(FileSystemState& state, std::uint8_t drive) {
    if (drive == 0) {
        return state.drive(state.current_drive);
    }
    if (drive > 26) {
        return nullptr;
    }
    return state.drive(static_cast<char>('A' + drive - 1));
}

// The checks a delete or rename makes of a path before anything is looked up.
DosStatus names_one_entry(const ResolvedPath& side) {
    if (!side.has_last || side.last.status == ComponentStatus::wildcard) {
        return DosError::path_not_found;  // wildcard delete and rename exist only through FCBs
    }
    if (side.last.status == ComponentStatus::invalid) {
        return DosError::file_not_found;
    }
    if (side.device) {
        return DosError::access_denied;
    }
    return {};
}

// What an entry of a resolved directory is now, with its stored attribute: for a link, what
// it leads to beneath the drive's root (a link leading outside is not found); else the entry
// itself, never followed.
struct EntryNow {
    struct stat info {};
    StoredRead stored;
};

DosResult<EntryNow> entry_now(const FileSystemState& state, const ResolvedPath& where,
                              const DirectoryEntry& entry, DosFunction function) {
    EntryNow now;
    ObjectStat found;
    if (entry.is_link) {
        const std::string relative = where.relative_of(entry);
        HostOpen target = where.drive->root.open(relative, O_PATH);
        if (!target.ok()) {
            return dos_error_from_host({target.error_number, function, true});
        }
        found = stat_descriptor(target.fd.get());
        now.stored = read_stored_attribute_of(target.fd.get(), where.drive->root, relative);
    } else {
        const int directory_fd = where.directory.fd.get();
        found = stat_entry(directory_fd, entry.host_name.c_str());
        // An entry that became a link since the listing was read is refused, never followed.
        if (found.ok() && S_ISLNK(found.info.st_mode)) {
            return DosError::access_denied;
        }
        now.stored = state.cache.stored_attributes().read_at(
            directory_fd, descriptor_path(directory_fd), entry.host_name.c_str());
    }
    if (!found.ok()) {
        return dos_error_from_host({found.error_number, function, true});
    }
    now.info = found.info;
    return now;
}

std::string cache_key_of(const ResolvedPath& where) {
    return detail::cache_key(*where.drive, where.directory.relative);
}

}  // namespace

DosStatus HostDosFileSystem::remove(const std::string& path) {
    DosResult<ResolvedPath> resolved = state_->resolve(path, DosFunction::remove);
    if (!resolved) {
        return resolved.error();
    }
    const ResolvedPath& where = *resolved;
    if (DosStatus checked = names_one_entry(where); !checked) {
        return checked.error();
    }
    DosResult<const DirectoryEntry*> looked_up =
        state_->entry_of(where, where.last.name, DosFunction::remove);
    if (!looked_up) {
        return looked_up.error();
    }
    const DirectoryEntry* entry = *looked_up;
    if (entry == nullptr) {
        return DosError::file_not_found;
    }
    DosResult<EntryNow> now = entry_now(*state_, where, *entry, DosFunction::remove);
    if (!now) {
        return now.error();
    }
    if (S_ISDIR(now->info.st_mode)) {
        return DosError::access_denied;
    }
    // Read-only files are refused here; as root the kernel would delete them.
    DosError refusal =
        change_refusal((now->info.st_mode & S_IWUSR) != 0, now->stored, DosFunction::remove);
    if (refusal != DosError::none) {
        return refusal;
    }
    // The entry itself goes (for a link, the link, not what it leads to).
    if (::unlinkat(where.directory.fd.get(), entry->host_name.c_str(), 0) != 0) {
        return dos_error_from_host({errno, DosFunction::remove, true});
    }
    const std::string dos_name = entry->dos_name;
    state_->cache.note_removed(cache_key_of(where), where.directory.fd.get(), dos_name);
    return {};
}

namespace {

// Whether an entry may take the new name: DOS never replaces an existing entry, and makes no
// entry with a blank in front. A read-only file keeps its name, as it is kept from being
// deleted. A directory may take a new name within its parent, but not move, nor be one that
// holds a drive's current directory.
DosStatus may_rename(FileSystemState& state, const ResolvedPath& from, const ResolvedPath& to,
                     const DirectoryEntry& source, const EntryNow& now) {
    DosResult<const DirectoryListing*> to_listing = state.listing_of(to, DosFunction::rename);
    if (!to_listing) {
        return to_listing.error();
    }
    if ((*to_listing)->find(to.last.name) != nullptr || to.last.leading_blank) {
        return DosError::access_denied;
    }
    if (!S_ISDIR(now.info.st_mode)) {
        return change_refusal((now.info.st_mode & S_IWUSR) != 0, now.stored, DosFunction::rename);
    }
    if (to.directories != from.directories) {
        return DosError::access_denied;
    }
    std::vector<std::string> renamed = from.directories;
    renamed.push_back(source.dos_name);
    for (const auto& [letter, drive] : state.drives) {
        if (&drive == from.drive && starts_with(drive.current, renamed)) {
            return DosError::remove_current_directory;
        }
    }
    return {};
}

}  // namespace

DosStatus HostDosFileSystem::rename(const std::string& old_path, const std::string& new_path) {
    Drive* old_drive = state_->drive(path_drive_letter(*state_, old_path));
    Drive* new_drive = state_->drive(path_drive_letter(*state_, new_path));
    if (old_drive == nullptr || new_drive == nullptr) {
        return DosError::invalid_drive;
    }
    if (old_drive != new_drive) {
        return DosError::not_same_device;
    }
    DosResult<ResolvedPath> from = state_->resolve(old_path, DosFunction::rename);
    if (!from) {
        return from.error();
    }
    DosResult<ResolvedPath> to = state_->resolve(new_path, DosFunction::rename);
    if (!to) {
        return to.error();
    }
    for (const ResolvedPath* side : {&*from, &*to}) {
        if (DosStatus checked = names_one_entry(*side); !checked) {
            return checked.error();
        }
    }
    DosResult<const DirectoryEntry*> from_looked_up =
        state_->entry_of(*from, from->last.name, DosFunction::rename);
    if (!from_looked_up) {
        return from_looked_up.error();
    }
    const DirectoryEntry* found = *from_looked_up;
    if (found == nullptr) {
        return DosError::file_not_found;
    }
    const DirectoryEntry source = *found;
    DosResult<EntryNow> now = entry_now(*state_, *from, source, DosFunction::rename);
    if (!now) {
        return now.error();
    }
    if (DosStatus allowed = may_rename(*state_, *from, *to, source, *now); !allowed) {
        return allowed.error();
    }
    const bool is_directory = S_ISDIR(now->info.st_mode);
    const std::string new_host = new_host_name(to->last.name);
    // A link moves as it is: where it leads from its new place is found when it is used.
    const int error_number =
        rename_no_replace(from->directory.fd.get(), source.host_name, to->directory.fd.get(),
                          new_host, is_directory && !source.is_link);
    if (error_number != 0) {
        return dos_error_from_host({error_number, DosFunction::rename, true});
    }
    state_->cache.note_removed(cache_key_of(*from), from->directory.fd.get(), source.dos_name);
    state_->cache.note_added(cache_key_of(*to), to->directory.fd.get(),
                             DirectoryEntry{new_host, to->last.name, source.is_directory,
                                            source.is_link, std::nullopt});
    return {};
}

DosStatus HostDosFileSystem::change_directory(const std::string& path) {
    DosResult<ResolvedPath> resolved = state_->resolve(path, DosFunction::change_directory);
    if (!resolved) {
        return resolved.error();
    }
    const ResolvedPath& where = *resolved;
    std::vector<std::string> directories = where.directories;
    if (where.has_last) {
        if (where.last.status != ComponentStatus::name || where.device) {
            return DosError::path_not_found;
        }
        DosResult<const DirectoryEntry*> looked_up =
            state_->entry_of(where, where.last.name, DosFunction::change_directory);
        if (!looked_up) {
            return looked_up.error();
        }
        const DirectoryEntry* entry = *looked_up;
        if (entry == nullptr || (!entry->is_link && !entry->is_directory)) {
            return DosError::path_not_found;
        }
        // The directory must be there beneath the root now; later uses find it again.
        directories.push_back(entry->dos_name);
        DosResult<detail::OpenDirectory> entered =
            state_->open_directory(*where.drive, directories, DosFunction::change_directory);
        if (!entered) {
            return entered.error();
        }
    }
    // DOS keeps at most 63 characters after "X:\".
    std::size_t length = 0;
    for (const std::string& name : directories) {
        length += name.size() + (length == 0 ? 0 : 1);
    }
    if (length > 63) {
        return DosError::path_not_found;
    }
    where.drive->current = std::move(directories);
    return {};
}

DosResult<std::string> HostDosFileSystem::current_directory(std::uint8_t drive) const {
    const Drive* found = drive_by_number(*state_, drive);
    if (found == nullptr) {
        return DosError::invalid_drive;
    }
    std::string text;
    for (const std::string& name : found->current) {
        if (!text.empty()) {
            text.push_back('\\');
        }
        text += name;
    }
    return text;
}

std::uint8_t HostDosFileSystem::current_drive() const {
    return static_cast<std::uint8_t>(state_->current_drive - 'A');
}

DosResult<DiskFree> HostDosFileSystem::free_space(std::uint8_t drive) const {
    const Drive* found = drive_by_number(*state_, drive);
    if (found == nullptr) {
        return DosError::invalid_drive;
    }
    struct statvfs info {};
    if (::fstatvfs(found->root.fd(), &info) != 0) {
        return dos_error_from_host({errno, DosFunction::free_space, true});
    }
    // 512-byte sectors; the smallest cluster (up to 64 sectors, 32 KiB) that lets the disk
    // fit in 65,535 clusters, and no more than 65,535 clusters even then, as later DOS
    // versions report big disks (just under 2 GiB).
    const unsigned long long unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    const unsigned long long total_bytes = static_cast<unsigned long long>(info.f_blocks) * unit;
    const unsigned long long free_bytes = static_cast<unsigned long long>(info.f_bavail) * unit;
    DiskFree result;
    result.bytes_per_sector = 512;
    unsigned long long sectors_per_cluster = 1;
    while (sectors_per_cluster < 64 && total_bytes / (512 * sectors_per_cluster) > 0xFFFF) {
        sectors_per_cluster *= 2;
    }
    const unsigned long long cluster = 512 * sectors_per_cluster;
    result.sectors_per_cluster = static_cast<std::uint16_t>(sectors_per_cluster);
    result.total_clusters = static_cast<std::uint16_t>(std::min(total_bytes / cluster, 0xFFFFULL));
    result.free_clusters = static_cast<std::uint16_t>(std::min(
        {free_bytes / cluster, 0xFFFFULL, static_cast<unsigned long long>(result.total_clusters)}));
    return result;
}

DosResult<UniqueFd> HostDosFileSystem::open_start_directory() {
    Drive* drive = state_->drive(state_->current_drive);
    if (drive == nullptr) {
        return DosError::path_not_found;
    }
    // The directory as it is found beneath the root now: a child starts there, never where a
    // link re-pointed since would lead, and never anywhere else when it is gone.
    DosResult<detail::OpenDirectory> directory =
        state_->open_directory(*drive, drive->current, DosFunction::change_directory);
    if (!directory) {
        return directory.error() == DosError::too_many_open_files ? DosError::too_many_open_files
                                                                  : DosError::path_not_found;
    }
    return std::move(directory->fd);
}

}  // namespace ondrel::platform
