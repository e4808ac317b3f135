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
    std::vector<HostDirectoryDrive*> host;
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
                      opened.host.push_back(drive.get());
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
    for (HostDirectoryDrive* drive : host_drives_) {
        drive->leave_caches_for_exit();
    }
}

}  // namespace ondrel::platform
