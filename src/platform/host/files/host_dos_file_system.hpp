// The DOS kernel over host directories mapped as drives: drive C: is the directory the program
// was started in; ONDREL_DRIVE_<letter> settings map further drives. Every DOS rule is the
// kernel's (platform/dos/dos_kernel.hpp); this only opens the drives and hands them to it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/dos/dos_kernel.hpp"
#include "platform/host/files/trash.hpp"
#include "platform/host/host_calls.hpp"
#include "platform/host/start_directory.hpp"

namespace ondrel::platform {

class Environment;
class HostDirectoryDrive;

// Drive letter ('A'..'Z') to the host directory it maps.
using DriveMap = std::map<char, std::string>;

class HostDosFileSystem final : public dos::DosKernel, public StartDirectory {
  public:
    // Drive C: is start_directory; ONDREL_DRIVE_<letter> settings map further drives.
    static DriveMap drives_from_settings(const Environment& environment,
                                         const std::string& start_directory);

    // A directory that cannot be opened maps no drive; a regular file is a disk image, its
    // files stamped with the run's clock (the host's when none is given).
    HostDosFileSystem(const DriveMap& drives, DeviceBackend& devices, Clock* clock = nullptr);

    // The run has ended normally: cached directory listings are left for the process's end to
    // take back instead of being freed one by one. Files and searches are unaffected.
    void leave_caches_for_exit();

    // Deleted files of the host directory drives go into the trash from now on (--trash), or
    // are unlinked again (nothing). A disk image's files are its own: they are deleted.
    void use_trash(const std::optional<Trash>& trash);

    // Where a child starts: the current directory of the current drive, opened beneath its
    // root now; "path not found" when it is gone or leads outside by now.
    DosResult<UniqueFd> open_start_directory() override;

  private:
    struct OpenedDrives;
    HostDosFileSystem(OpenedDrives opened, DeviceBackend& devices);
    // Where a child starts when C: is an image: the directory the program began in.
    DosResult<UniqueFd> open_host_start_directory();

    std::map<char, HostDirectoryDrive*> host_drives_;  // owned by the kernel
};

}  // namespace ondrel::platform
