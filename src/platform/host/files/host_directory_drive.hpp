// A host directory as a drive: its root held open, every directory and file of the drive found
// beneath it at the moment of use (drive_root.hpp), its entries known by DOS names (their own,
// or aliases of long names: dos_directory.hpp), their attributes stored as Samba and Wine
// store them (dos_attributes.hpp), and a large directory's facts read on other threads while
// its names are worked out. It keeps no DOS rule: the kernel (platform/dos/) decides.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/dos/drive.hpp"
#include "platform/host/files/dos_directory.hpp"
#include "platform/host/files/drive_root.hpp"
#include "platform/host/files/trash.hpp"

namespace ondrel::platform {

class HostDirectory;

class HostDirectoryDrive final : public dos::Drive {
  public:
    // The drive of the host directory at host_path; null when it cannot be opened.
    static std::unique_ptr<HostDirectoryDrive> open(const std::string& host_path);

    DosResult<std::unique_ptr<dos::DriveDirectory>> open_directory(const dos::DirectoryPath& path,
                                                                   DosFunction function) override;
    DosStatus rename(dos::DriveDirectory& from, std::string_view dos_name, dos::DriveDirectory& to,
                     std::string_view new_name, dos::EntryDecision decide) override;
    DosResult<DiskFree> free_space() override;

    // The directory at path opened beneath the root now (O_PATH).
    DosResult<UniqueFd> open_directory_fd(const dos::DirectoryPath& path, DosFunction function);

    // The run has ended normally: cached directory listings are left for the process's end to
    // take back instead of being freed one by one.
    void leave_caches_for_exit() { cache_.leave_for_exit(); }

    const DriveRoot& root() const { return root_; }
    DirectoryCache& cache() { return cache_; }

    // Deleted files go into the trash (--trash), or are unlinked (nothing).
    void use_trash(std::optional<Trash> trash) { trash_ = std::move(trash); }
    const std::optional<Trash>& trash() const { return trash_; }

  private:
    HostDirectoryDrive() = default;
    // The directory at path opened beneath the root now, each name found by its DOS name.
    DosResult<std::unique_ptr<HostDirectory>> walk(const dos::DirectoryPath& path,
                                                   DosFunction function);

    DriveRoot root_;
    DirectoryCache cache_;
    std::optional<Trash> trash_;
};

}  // namespace ondrel::platform
