// The kernel's handle table: what each open handle is (a file of a drive or a character
// device), with how it was opened, and how many handles each file has open, by its identity,
// so that sharing is decided by the file and never by the name that led to it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/dos/drive.hpp"
#include "platform/dos_error.hpp"
#include "platform/dos_types.hpp"

namespace ondrel::platform::dos {

struct OpenFile {
    bool in_use = false;
    bool is_device = false;
    DosDevice device = DosDevice::nul;
    std::unique_ptr<DriveFile> file;  // a drive's file; none for a device
    AccessMode mode = AccessMode::read_only;
    FileIdentity identity{};
    std::uint8_t drive = 2;  // 0 = A:
    bool written = false;
    bool raw = false;
    bool archive_settled = false;  // the file's attribute has been given archive, if needed
};

class HandleTable {
  public:
    static constexpr Handle first_handle = 5;  // 0-4 are DOS's standard handles

    HandleTable() = default;
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;
    ~HandleTable();

    // Null when the handle is not open. Every handle call asks it first: it is inline.
    OpenFile* find(Handle handle) {
        const std::size_t index = static_cast<std::size_t>(handle) - first_handle;
        if (handle < first_handle || index >= handles_.size() || !handles_[index].in_use) {
            return nullptr;
        }
        return &handles_[index];
    }
    // The lowest free handle, or too many open files when every number is taken.
    DosResult<Handle> add(OpenFile file);
    void release(OpenFile& file);
    // How many handles have the file open.
    int open_count(const FileIdentity& identity) const;
    bool is_open(const FileIdentity& identity) const { return open_count(identity) > 0; }

  private:
    std::vector<OpenFile> handles_;  // handle number = index + first_handle
    std::map<FileIdentity, int> open_count_;
};

// The IOCTL 4400h information word of an open handle; input_waiting for a device with input.
std::uint16_t device_information(const OpenFile& file, bool input_waiting);

}  // namespace ondrel::platform::dos
