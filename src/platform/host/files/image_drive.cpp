/*
 * Turns a host disk image into a FAT drive in two steps, either of which can refuse it with a
 * reason: the image is opened and locked, then a FAT volume is looked for on it. The finished
 * drive takes over both, along with a function that stamps its writes from the given clock or,
 * without one, from the host's.
 */
#include "platform/host/files/image_drive.hpp"

#include <sys/stat.h>

#include <ctime>

#include "platform/host/files/image_file.hpp"

namespace ondrel::platform {

namespace {

// The host clock when no clock of the run is given (the drive's tests).
fat::FatStamp host_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so March 2024 comes as 124 and 2 and leaves as
    // 2024 and 3. The last field stays 0 because time() gives whole seconds.
    return fat::fat_stamp(
        {static_cast<std::uint16_t>(local.tm_year + 1900),
         static_cast<std::uint8_t>(local.tm_mon + 1), static_cast<std::uint8_t>(local.tm_mday)},
        {static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
         static_cast<std::uint8_t>(local.tm_sec), 0});
}

}  // namespace

bool names_regular_file(const std::string& host_path) {
    struct stat info {};
    return ::stat(host_path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::unique_ptr<fat::FatDrive> open_image_drive(const std::string& host_path, Clock* clock,
                                                std::string& problem) {
    std::unique_ptr<ImageFile> image = ImageFile::open(host_path, problem);
    if (!image) {
        return nullptr;
    }
    std::string_view volume_problem;
    std::unique_ptr<fat::FatVolume> volume = fat::FatVolume::open(*image, volume_problem);
    if (!volume) {
        problem = std::string(volume_problem);
        return nullptr;
    }
    struct stat info {};
    ::stat(host_path.c_str(), &info);
    // The image's own identity, so that its files are never taken for another drive's.
    const std::uint64_t identity = (static_cast<std::uint64_t>(info.st_dev) << 40) ^
                                   static_cast<std::uint64_t>(info.st_ino) ^ (1ULL << 63);
    std::function<fat::FatStamp()> now = host_stamp;
    if (clock != nullptr) {
        // The clock is held as a bare pointer and asked again at each stamp, so it must outlive
        // the drive.
        now = [clock] {
            const DosDate date = clock->get_date();
            return fat::fat_stamp(date, clock->get_time());
        };
    }
    return std::make_unique<fat::FatDrive>(std::move(image), std::move(volume), std::move(now),
                                           identity);
}

std::optional<std::string> image_drive_problem(const std::string& host_path) {
    std::string problem;
    // The drive made here is a temporary, destroyed before the return.
    if (open_image_drive(host_path, nullptr, problem)) {
        return std::nullopt;
    }
    return problem;
}

}  // namespace ondrel::platform
