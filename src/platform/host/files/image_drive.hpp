// A disk image file mapped as a drive: the image opened and locked, its FAT volume found, and
// the drive made over them, stamping what it writes with the run's clock. The same check runs
// at start on every image a setting names, so an image that cannot be a drive is refused
// before anything is shown.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "platform/fat/fat_drive.hpp"

namespace ondrel::platform {

// The drive of the image at host_path, or null with the reason it cannot be one.
std::unique_ptr<fat::FatDrive> open_image_drive(const std::string& host_path, Clock* clock,
                                                std::string& problem);

// Why the image at host_path cannot be a drive, or none when it can.
std::optional<std::string> image_drive_problem(const std::string& host_path);

// A host path that names a regular file (an image) rather than a directory.
bool names_regular_file(const std::string& host_path);

}  // namespace ondrel::platform
