#include "support/test_drive.hpp"

#include <algorithm>

namespace ondrel::testing {

platform::DosResult<std::uint16_t> RecordingDevices::device_write(
    platform::DosDevice device, std::span<const std::uint8_t> bytes) {
    std::size_t count = std::min(bytes.size(), write_limit);
    written[device].append(reinterpret_cast<const char*>(bytes.data()), count);
    return static_cast<std::uint16_t>(count);
}

platform::DosResult<std::uint16_t> RecordingDevices::device_read(platform::DosDevice device,
                                                                 std::span<std::uint8_t> buffer) {
    std::string& queued = input[device];
    std::size_t count = std::min(buffer.size(), queued.size());
    std::copy_n(queued.begin(), count, buffer.begin());
    queued.erase(0, count);
    return static_cast<std::uint16_t>(count);
}

bool RecordingDevices::device_input_available(platform::DosDevice device) {
    auto it = input.find(device);
    return it != input.end() && !it->second.empty();
}

TestDrive::TestDrive(platform::DriveMap more_drives) : more_drives_(std::move(more_drives)) {
    restart();
}

std::string TestDrive::host_path(const std::string& relative) const {
    return (directory.path() / relative).string();
}

void TestDrive::restart() {
    dos.reset();
    platform::DriveMap drives = more_drives_;
    drives['C'] = directory.path().string();
    dos = std::make_unique<platform::HostDosFileSystem>(drives, devices);
}

}  // namespace ondrel::testing
