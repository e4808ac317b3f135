// A host directory as a drive: its root, the walk that finds a DOS directory beneath it, the
// rename between two of its directories and its free space. Each
// acts on what the host finds beneath the drive's root at that moment.
#include "platform/host/files/host_directory_drive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/files/host_directory.hpp"
#include "platform/host/files/host_rename.hpp"
#include "platform/host/files/new_host_name.hpp"
#include "platform/host/host_errors.hpp"

namespace ondrel::platform {

std::unique_ptr<HostDirectoryDrive> HostDirectoryDrive::open(const std::string& host_path) {
    std::unique_ptr<HostDirectoryDrive> drive(new HostDirectoryDrive());
    if (DriveRoot::open_root(host_path, drive->root_) != 0) {
        return nullptr;
    }
    return drive;
}

DosResult<std::unique_ptr<HostDirectory>> HostDirectoryDrive::walk(const dos::DirectoryPath& path,
                                                                   DosFunction function) {
    std::string relative;
    HostOpen opened = root_.open("", O_PATH | O_DIRECTORY);
    for (std::size_t level = 0;; ++level) {
        if (!opened.ok()) {
            // A directory that is gone, or a link to one that leads outside the drive, is a
            // missing path; running out of descriptors stays what it is.
            return dos_error_from_host({opened.error_number, function, false});
        }
        if (level == path.size()) {
            return std::make_unique<HostDirectory>(*this, path, std::move(relative),
                                                   std::move(opened.fd));
        }
        int error_number = 0;
        const DirectoryEntry* entry =
            cache_.find_entry(relative, opened.fd.get(), path[level], error_number);
        if (error_number != 0) {
            return dos_error_from_host({error_number, function, false});
        }
        if (entry == nullptr || (!entry->is_link && !entry->is_directory)) {
            return DosError::path_not_found;
        }
        relative = join_relative(relative, entry->host_name);
        opened = root_.open(relative, O_PATH | O_DIRECTORY);
        if (!opened.ok() && opened.error_number == ENOTDIR) {
            return DosError::path_not_found;
        }
    }
}

DosResult<std::unique_ptr<dos::DriveDirectory>> HostDirectoryDrive::open_directory(
    const dos::DirectoryPath& path, DosFunction function) {
    DosResult<std::unique_ptr<HostDirectory>> found = walk(path, function);
    if (!found) {
        return found.error();
    }
    return std::unique_ptr<dos::DriveDirectory>(std::move(*found));
}

DosStatus HostDirectoryDrive::rename(dos::DriveDirectory& from_directory, std::string_view dos_name,
                                     dos::DriveDirectory& to_directory, std::string_view new_name,
                                     dos::EntryDecision decide) {
    auto& from = static_cast<HostDirectory&>(from_directory);
    auto& to = static_cast<HostDirectory&>(to_directory);
    DosResult<const DirectoryEntry*> looked_up = from.entry_of(dos_name, DosFunction::rename);
    if (!looked_up) {
        return looked_up.error();
    }
    if (*looked_up == nullptr) {
        return DosError::file_not_found;
    }
    const DirectoryEntry source = **looked_up;
    DosResult<HostEntryNow> now = from.entry_now(source, DosFunction::rename);
    if (!now) {
        return now.error();
    }
    if (DosStatus allowed = decide(now->now); !allowed) {
        return allowed;
    }
    const bool is_directory = S_ISDIR(now->info.st_mode);
    const std::string new_host = new_host_name(new_name);
    // A link moves as it is: where it leads from its new place is found when it is used.
    const int error_number = rename_no_replace(from.fd(), source.host_name, to.fd(), new_host,
                                               is_directory && !source.is_link);
    if (error_number != 0) {
        return dos_error_from_host({error_number, DosFunction::rename, true});
    }
    cache_.note_removed(from.relative(), from.fd(), source.dos_name);
    cache_.note_added(to.relative(), to.fd(),
                      DirectoryEntry{new_host, std::string(new_name), source.is_directory,
                                     source.is_link, std::nullopt});
    return {};
}

DosResult<DiskFree> HostDirectoryDrive::free_space() {
    struct statvfs info {};
    if (::fstatvfs(root_.fd(), &info) != 0) {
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

DosResult<UniqueFd> HostDirectoryDrive::open_directory_fd(const dos::DirectoryPath& path,
                                                          DosFunction function) {
    DosResult<std::unique_ptr<HostDirectory>> directory = walk(path, function);
    if (!directory) {
        return directory.error();
    }
    return (*directory)->release_fd();
}

}  // namespace ondrel::platform
