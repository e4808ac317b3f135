// An open file of a host-directory drive: a descriptor of the regular file found beneath the
// drive's root, read and written with one host call per DOS call.
#pragma once

#include "platform/dos/drive.hpp"
#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

class HostFile final : public dos::DriveFile {
  public:
    HostFile(UniqueFd fd, dos::FileIdentity identity) : fd_(std::move(fd)), identity_(identity) {}

    dos::FileIdentity identity() const override { return identity_; }
    DosResult<std::uint16_t> read(std::span<std::uint8_t> buffer) override;
    DosResult<std::uint16_t> write(std::span<const std::uint8_t> bytes) override;
    DosResult<std::uint64_t> position(DosFunction function) override;
    DosResult<std::uint64_t> size(DosFunction function) override;
    DosStatus set_position(std::uint64_t position) override;
    DosStatus resize(std::uint64_t size) override;
    DosStatus mark_archive() override;

  private:
    UniqueFd fd_;
    dos::FileIdentity identity_;
};

}  // namespace ondrel::platform
