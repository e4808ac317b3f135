// A disk image file as the block device of a FAT drive. It is opened for reading and writing,
// or for reading alone when it cannot be written (its mode, a read-only file system): then
// the drive is write-protected. It is locked for the run with flock, the lock mtools takes on
// the devices it locks (exclusive for writing, shared for reading), so another program that
// holds it is found at start and the image is refused rather than shared.
//
// Writes go straight to the file (no cache of our own), so every write has reached it when
// the call returns. An image that vanishes, is replaced, shortened or cannot be read any more
// answers "drive not ready" (21) from then on.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/fat/block_device.hpp"
#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

class ImageFile final : public fat::BlockDevice {
  public:
    // The image at host_path, or null with the reason (a short phrase) it cannot be a drive.
    static std::unique_ptr<ImageFile> open(const std::string& host_path, std::string& problem);

    std::uint64_t size_bytes() const override { return size_; }
    bool writable() const override { return writable_; }
    DosStatus read(std::uint64_t offset, std::span<std::uint8_t> bytes) override;
    DosStatus write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    DosStatus check_ready() override;

    const std::string& host_path() const { return host_path_; }

  private:
    ImageFile(std::string host_path, UniqueFd fd, const struct stat& info, bool writable);
    // What stops a transfer of size bytes at offset before it starts: a drive gone, or bytes
    // outside the image.
    DosStatus transfer_refusal(std::uint64_t offset, std::size_t size) const;

    std::string host_path_;
    UniqueFd fd_;
    struct stat info_ {};
    std::uint64_t size_ = 0;
    bool writable_ = false;
    bool gone_ = false;
};

}  // namespace ondrel::platform
