// The DOS file services carried out on host directories mapped as drives. Drive C: is the
// directory the program was started in; ONDREL_DRIVE_<letter> settings map further drives.
// Devices named by the reserved names are served through a DeviceBackend. The class is
// carried out in four rooms, named at each group of its calls below.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/device_backend.hpp"
#include "platform/dos_file_system.hpp"
#include "platform/host/start_directory.hpp"

namespace ondrel::platform {

class Environment;

// Drive letter ('A'..'Z') to the host directory it maps.
using DriveMap = std::map<char, std::string>;

class HostDosFileSystem final : public DosFileSystem, public StartDirectory {
  public:
    // Set-up, open and create (host_dos_file_system.cpp).
    // Drive C: is start_directory; ONDREL_DRIVE_<letter> settings map further drives.
    static DriveMap drives_from_settings(const Environment& environment,
                                         const std::string& start_directory);

    HostDosFileSystem(const DriveMap& drives, DeviceBackend& devices);
    ~HostDosFileSystem() override;
    HostDosFileSystem(const HostDosFileSystem&) = delete;
    HostDosFileSystem& operator=(const HostDosFileSystem&) = delete;

    DosResult<Handle> open(const std::string& path, AccessMode mode) override;
    DosResult<Handle> create(const std::string& path, DosAttribute attribute) override;

    // The handle calls (dos_handles.cpp).
    DosResult<std::uint16_t> read(Handle handle, std::span<std::uint8_t> buffer) override;
    // One host write per call.
    DosResult<std::uint16_t> write(Handle handle, std::span<const std::uint8_t> bytes) override;
    DosResult<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekOrigin origin) override;
    DosStatus truncate(Handle handle) override;
    DosStatus close(Handle handle) override;
    DosResult<DeviceInfo> device_info(Handle handle) override;
    DosStatus set_raw_mode(Handle handle) override;

    // Find first/next and the attribute query (dos_find.cpp).
    DosResult<FindEntry> find_first(const std::string& pattern, std::uint8_t attribute_mask,
                                    FindState& state) override;
    DosResult<FindEntry> find_first_names(const std::string& pattern, std::uint8_t attribute_mask,
                                          FindState& state) override;
    DosResult<FindEntry> find_next(FindState& state) override;
    DosResult<DosAttribute> get_attribute(const std::string& path) override;

    // The directory services (dos_directory_services.cpp).
    DosStatus remove(const std::string& path) override;
    // Delete by pattern (dos_delete.cpp).
    DosStatus remove_matching(const std::string& pattern) override;
    DosStatus rename(const std::string& old_path, const std::string& new_path) override;
    DosStatus change_directory(const std::string& path) override;
    DosResult<std::string> current_directory(std::uint8_t drive) const override;
    std::uint8_t current_drive() const override;
    DosResult<DiskFree> free_space(std::uint8_t drive) const override;
    // Where a child starts: the current directory of the current drive, opened beneath its
    // root now; "path not found" when it is gone or leads outside by now.
    DosResult<UniqueFd> open_start_directory() override;

    // The run has ended normally (host_dos_file_system.cpp): cached directory listings are left for
    // the process's end to take back instead of being freed one by one. Files and searches are
    // unaffected.
    void leave_caches_for_exit();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ondrel::platform
