// A temporary directory mapped as drive C: with the real DOS file services over it, and a
// recording device backend: what was written to each device is kept, reads come from input
// queued per device, and input is available while some is queued.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/files/host_dos_file_system.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {

class RecordingDevices : public platform::DeviceBackend {
  public:
    std::map<platform::DosDevice, std::string> written;
    std::map<platform::DosDevice, std::string> input;
    // When set, a device write takes at most this many bytes (a short write).
    std::size_t write_limit = static_cast<std::size_t>(-1);

    platform::DosResult<std::uint16_t> device_write(platform::DosDevice device,
                                                    std::span<const std::uint8_t> bytes) override;
    platform::DosResult<std::uint16_t> device_read(platform::DosDevice device,
                                                   std::span<std::uint8_t> buffer) override;
    bool device_input_available(platform::DosDevice device) override;
};

struct TestDrive {
    TemporaryDirectory directory;
    RecordingDevices devices;
    std::unique_ptr<platform::HostDosFileSystem> dos;

    // Drive C: is the temporary directory; further drives map the given host directories.
    explicit TestDrive(platform::DriveMap more_drives = {});

    // The host path of a file below the drive's root ("SUB/A.TXT").
    std::string host_path(const std::string& relative) const;
    // Drops the file services and starts fresh ones over the same directory (a new run).
    void restart();

  private:
    platform::DriveMap more_drives_;
};

// The names a search for the pattern finds, in the order it finds them; by default with
// hidden, system and directory entries.
std::vector<std::string> find_names(platform::DosFileSystem& dos, const std::string& pattern,
                                    std::uint8_t mask = platform::DosAttribute::hidden |
                                                        platform::DosAttribute::system |
                                                        platform::DosAttribute::directory);

// The bytes of a file read through the DOS services; "<error N>" when it cannot be opened.
std::string dos_contents(platform::DosFileSystem& dos, const std::string& path);

}  // namespace ondrel::testing
