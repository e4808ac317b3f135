#include "platform/host/files/host_dos_file_system.hpp"

#include <ctime>
#include <memory>
#include <utility>

#include "platform/dos_names.hpp"
#include "platform/environment.hpp"
#include "platform/host/files/entry_facts.hpp"
#include "platform/host/files/host_directory_drive.hpp"

namespace ondrel::platform {

struct HostDosFileSystem::OpenedDrives {
    dos::Drives drives;
    std::map<char, HostDirectoryDrive*> host;
};

namespace {

dos::DosStamp host_now() {
    dos::DosStamp stamp;
    pack_dos_time(std::time(nullptr), stamp.time, stamp.date);
    return stamp;
}

}  // namespace

DriveMap HostDosFileSystem::drives_from_settings(const Environment& environment,
                                                 const std::string& start_directory) {
    DriveMap drives;
    constexpr std::string_view prefix = "ONDREL_DRIVE_";
    for (const std::string& setting : environment.strings()) {
        if (setting.size() < prefix.size() + 3 || setting.compare(0, prefix.size(), prefix) != 0 ||
            setting[prefix.size() + 1] != '=') {
            continue;
        }
        char letter =
            static_cast<char>(dos_upper(static_cast<std::uint8_t>(setting[prefix.size()])));
        if (letter < 'A' || letter > 'Z') {
            continue;
        }
        drives[letter] = setting.substr(prefix.size() + 2);
    }
    // C: is always the start directory.
    drives['C'] = start_directory;
    return drives;
}

HostDosFileSystem::HostDosFileSystem(const DriveMap& drives, DeviceBackend& devices)
    : HostDosFileSystem(
          [&drives] {
              OpenedDrives opened;
              for (const auto& [letter, host_path] : drives) {
                  std::unique_ptr<HostDirectoryDrive> drive = HostDirectoryDrive::open(host_path);
                  if (drive) {
                      opened.host.emplace(letter, drive.get());
                      opened.drives.emplace(letter, std::move(drive));
                  }
              }
              return opened;
          }(),
          devices) {}

HostDosFileSystem::HostDosFileSystem(OpenedDrives opened, DeviceBackend& devices)
    : DosKernel(std::move(opened.drives), devices, host_now),
      host_drives_(std::move(opened.host)) {}

void HostDosFileSystem::leave_caches_for_exit() {
    for (const auto& [letter, drive] : host_drives_) {
        drive->leave_caches_for_exit();
    }
}

DosResult<UniqueFd> HostDosFileSystem::open_start_directory() {
    const char letter = static_cast<char>('A' + current_drive());
    auto drive = host_drives_.find(letter);
    const dos::DirectoryPath* current = current_path(letter);
    if (drive == host_drives_.end() || current == nullptr) {
        return DosError::path_not_found;
    }
    // The directory as it is found beneath the root now: a child starts there, never where a
    // link re-pointed since would lead, and never anywhere else when it is gone.
    DosResult<UniqueFd> directory =
        drive->second->open_directory_fd(*current, DosFunction::change_directory);
    if (!directory) {
        return directory.error() == DosError::too_many_open_files ? DosError::too_many_open_files
                                                                  : DosError::path_not_found;
    }
    return std::move(*directory);
}

}  // namespace ondrel::platform
