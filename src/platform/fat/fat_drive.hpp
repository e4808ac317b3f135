// A FAT disk image as a drive of the DOS kernel: the kernel's calls (directories by their DOS
// names, entries by theirs, the kernel's decisions shown the entry as it is) carried out on
// the volume. The drive owns the image and its volume; the run's clock stamps what it
// creates and writes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/clock.hpp"
#include "platform/dos/drive.hpp"
#include "platform/fat/block_device.hpp"
#include "platform/fat/fat_volume.hpp"

namespace ondrel::platform::fat {

class FatDrive final : public dos::Drive {
  public:
    // volume_identity tells this image's files from every other drive's.
    FatDrive(std::unique_ptr<BlockDevice> image, std::unique_ptr<FatVolume> volume,
             std::function<FatStamp()> now, std::uint64_t volume_identity);

    DosResult<std::unique_ptr<dos::DriveDirectory>> open_directory(const dos::DirectoryPath& path,
                                                                   DosFunction function) override;
    DosStatus rename(dos::DriveDirectory& from, std::string_view dos_name, dos::DriveDirectory& to,
                     std::string_view new_name, dos::EntryDecision decide) override;
    DosResult<DiskFree> free_space() override;

    FatVolume& volume() { return *volume_; }
    FatStamp stamp_now();
    dos::EntryNow entry_now(const LocatedEntry& located) const;

  private:
    std::unique_ptr<BlockDevice> image_;
    std::unique_ptr<FatVolume> volume_;
    std::function<FatStamp()> now_;
    std::uint64_t volume_identity_;
};

// The packed DOS date and time of a clock reading.
FatStamp fat_stamp(DosDate date, DosTime time);

}  // namespace ondrel::platform::fat
