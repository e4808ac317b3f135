#include "platform/host/files/host_dos_file_system.hpp"

#include <fcntl.h>

#include <ctime>
#include <memory>
#include <utility>

#include "platform/dos_names.hpp"
#include "platform/environment.hpp"
#include "platform/host/files/entry_facts.hpp"
#include "platform/host/files/host_directory_drive.hpp"
#include "platform/host/files/image_drive.hpp"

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
    // C: is the start directory, or the image the start settings made it (--drive C=FILE).
    auto c = drives.find('C');
    if (c == drives.end() || !names_regular_file(c->second)) {
        drives['C'] = start_directory;
    }
    return drives;
}

HostDosFileSystem::HostDosFileSystem(const DriveMap& drives, DeviceBackend& devices, Clock* clock)
    : HostDosFileSystem(
          [&drives, clock] {
              OpenedDrives opened;
              for (const auto& [letter, host_path] : drives) {
                  if (names_regular_file(host_path)) {
                      std::string problem;
                      if (auto image = open_image_drive(host_path, clock, problem)) {
                          opened.drives.emplace(letter, std::move(image));
                      }
                      continue;
                  }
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

void HostDosFileSystem::use_trash(const std::optional<Trash>& trash) {
    for (const auto& [letter, drive] : host_drives_) {
        drive->use_trash(trash);
    }
}

void HostDosFileSystem::leave_caches_for_exit() {
    for (const auto& [letter, drive] : host_drives_) {
        drive->leave_caches_for_exit();
    }
}

DosResult<UniqueFd> HostDosFileSystem::open_host_start_directory() {
    // C: is an image too: the directory the program began in (it never entered C:).
    UniqueFd here(
        retry_interrupted([] { return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!here.valid()) {
        return errno == EMFILE || errno == ENFILE ? DosError::too_many_open_files
                                                  : DosError::path_not_found;
    }
    return here;
}

DosResult<UniqueFd> HostDosFileSystem::open_start_directory() {
    // An image has no host directory: a program started on one starts in C:'s current
    // directory when C: is a host directory.
    char letter = static_cast<char>('A' + current_drive());
    if (host_drives_.count(letter) == 0) {
        if (host_drives_.count('C') == 0) {
            return open_host_start_directory();
        }
        letter = 'C';
    }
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
