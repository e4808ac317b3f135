/*
 * Gives a test DOS file services over a throwaway host directory, with device traffic held in one
 * string per device. TestDrive builds the services over its directory and its device recorder;
 * restart() replaces the services alone, so files, recorded output and queued input carry over.
 * The free functions go through the DosFileSystem interface, and so see names and bytes as a DOS
 * program would.
 */
#include "support/test_drive.hpp"

#include <algorithm>

namespace ondrel::testing {

platform::DosResult<std::uint16_t> RecordingDevices::device_write(
    platform::DosDevice device, std::span<const std::uint8_t> bytes) {
    // A write over the limit still succeeds, with the smaller count: at a limit of 3, five bytes
    // record three and return 3.
    std::size_t count = std::min(bytes.size(), write_limit);
    written[device].append(reinterpret_cast<const char*>(bytes.data()), count);
    return static_cast<std::uint16_t>(count);
}

platform::DosResult<std::uint16_t> RecordingDevices::device_read(platform::DosDevice device,
                                                                 std::span<std::uint8_t> buffer) {
    // Indexing makes an empty queue for a device that has none, so reading it gives 0 bytes and no
    // error.
    std::string& queued = input[device];
    std::size_t count = std::min(buffer.size(), queued.size());
    std::copy_n(queued.begin(), count, buffer.begin());
    queued.erase(0, count);
    return static_cast<std::uint16_t>(count);
}

bool RecordingDevices::device_input_available(platform::DosDevice device) {
    // Looked up with find, so that asking adds no entry to the public map.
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
    // The old services go before the new ones are built; assignment alone would have both alive
    // over the same directory for a moment.
    dos.reset();
    platform::DriveMap drives = more_drives_;
    // Set after the copy, so C: is the temporary directory even if more_drives_ maps that letter.
    drives['C'] = directory.path().string();
    dos = std::make_unique<platform::HostDosFileSystem>(drives, devices);
}

std::vector<std::string> find_names(platform::DosFileSystem& dos, const std::string& pattern,
                                    std::uint8_t mask) {
    std::vector<std::string> names;
    platform::FindState state;
    // A failed result ends the loop, so a search that matches nothing gives an empty list.
    for (platform::DosResult<platform::FindEntry> entry = dos.find_first(pattern, mask, state);
         entry; entry = dos.find_next(state)) {
        names.push_back(entry->name);
    }
    return names;
}

std::string dos_contents(platform::DosFileSystem& dos, const std::string& path) {
    platform::DosResult<platform::Handle> handle = dos.open(path, platform::AccessMode::read_only);
    if (!handle) {
        return "<error " + std::to_string(static_cast<int>(handle.error())) + ">";
    }
    std::string text;
    std::uint8_t buffer[64];
    while (true) {
        platform::DosResult<std::uint16_t> count = dos.read(*handle, buffer);
        if (!count || *count == 0) {
            break;
        }
        text.append(reinterpret_cast<char*>(buffer), *count);
    }
    dos.close(*handle);
    return text;
}

}  // namespace ondrel::testing
