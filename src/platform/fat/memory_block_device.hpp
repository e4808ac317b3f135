// A volume held in memory: the image the tests make with mkfs.fat, read into a byte vector,
// or the damaged volumes of the fuzz target. Every access outside it is refused (27) and
// counted, so a test can prove that nothing outside the image was asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/fat/block_device.hpp"

namespace ondrel::platform::fat {

class MemoryBlockDevice final : public BlockDevice {
  public:
    explicit MemoryBlockDevice(std::vector<std::uint8_t> bytes, bool writable = true)
        : bytes_(std::move(bytes)), writable_(writable) {}

    std::uint64_t size_bytes() const override { return bytes_.size(); }
    bool writable() const override { return writable_; }
    DosStatus read(std::uint64_t offset, std::span<std::uint8_t> bytes) override;
    DosStatus write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t outside_accesses() const { return outside_accesses_; }
    std::size_t writes() const { return writes_; }

  private:
    bool inside(std::uint64_t offset, std::uint64_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }

    std::vector<std::uint8_t> bytes_;
    bool writable_;
    std::size_t outside_accesses_ = 0;
    std::size_t writes_ = 0;
};

}  // namespace ondrel::platform::fat
