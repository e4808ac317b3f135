// The bytes of one FAT volume as the volume format sees them: read and written at offsets from
// the volume's first sector. The host carries this out on an image file (a partition's start
// added to every offset), the tests and the fuzz targets on an image held in memory.
//
// Failures are the DOS codes a disk driver's critical errors become: 19 write-protected, 21
// not ready (the medium went away), 27 sector not found (an offset beyond the medium), 30/29
// read and write faults.
#pragma once

#include <cstdint>
#include <span>

#include "platform/dos_error.hpp"

namespace ondrel::platform::fat {

class BlockDevice {
  public:
    BlockDevice() = default;
    virtual ~BlockDevice() = default;
    BlockDevice(const BlockDevice&) = delete;
    BlockDevice& operator=(const BlockDevice&) = delete;

    virtual std::uint64_t size_bytes() const = 0;
    // False for a write-protected medium: every write answers 19.
    virtual bool writable() const = 0;
    // The whole span or a failure: a read that cannot be complete is a failure.
    virtual DosStatus read(std::uint64_t offset, std::span<std::uint8_t> bytes) = 0;
    virtual DosStatus write(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    // Asked as each operation of the drive begins: the medium is still there and readable.
    virtual DosStatus check_ready() { return {}; }
};

// A part of a device seen as a device of its own (a partition of a disk image): offsets are
// taken from its start, and nothing outside it is ever read or written (27).
class DeviceWindow final : public BlockDevice {
  public:
    DeviceWindow(BlockDevice& device, std::uint64_t start, std::uint64_t length)
        : device_(device), start_(start), length_(length) {}

    std::uint64_t size_bytes() const override { return length_; }
    bool writable() const override { return device_.writable(); }
    DosStatus read(std::uint64_t offset, std::span<std::uint8_t> bytes) override {
        if (!inside(offset, bytes.size())) {
            return DosError::sector_not_found;
        }
        return device_.read(start_ + offset, bytes);
    }
    DosStatus write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        if (!inside(offset, bytes.size())) {
            return DosError::sector_not_found;
        }
        return device_.write(start_ + offset, bytes);
    }
    DosStatus check_ready() override { return device_.check_ready(); }

  private:
    bool inside(std::uint64_t offset, std::uint64_t count) const {
        return offset <= length_ && count <= length_ - offset;
    }

    BlockDevice& device_;
    std::uint64_t start_;
    std::uint64_t length_;
};

}  // namespace ondrel::platform::fat
