// The DOS handle calls on open files and devices: read, write, seek, truncate, close, device
// information and raw mode. A file's bytes are its drive's; what DOS says about a handle (its
// mode, sharing, the archive mark, the information word) is decided here.
#include <algorithm>

#include "platform/dos/dos_kernel.hpp"

namespace ondrel::platform::dos {

// A file DOS changes is marked for the next backup: before its first change through a
// handle, its attribute gains archive (one attribute write per open file). A failure refuses
// the change before anything is written.
DosStatus DosKernel::settle_archive(OpenFile& file) {
    if (file.archive_settled) {
        return {};
    }
    DosStatus marked = file.file->mark_archive();
    file.archive_settled = marked.ok();
    return marked;
}

DosResult<std::uint16_t> DosKernel::read(Handle handle, std::span<std::uint8_t> buffer) {
    OpenFile* file = handles_.find(handle);
    if (file == nullptr) {
        return DosError::invalid_handle;
    }
    if (file->mode == AccessMode::write_only) {
        return DosError::access_denied;
    }
    std::span<std::uint8_t> wanted = buffer.first(std::min<std::size_t>(buffer.size(), 0xFFFF));
    if (file->is_device) {
        return devices_->device_read(file->device, wanted);
    }
    return file->file->read(wanted);
}

DosResult<std::uint16_t> DosKernel::write(Handle handle, std::span<const std::uint8_t> bytes) {
    OpenFile* file = handles_.find(handle);
    if (file == nullptr) {
        return DosError::invalid_handle;
    }
    if (file->mode == AccessMode::read_only) {
        return DosError::access_denied;
    }
    std::span<const std::uint8_t> offered =
        bytes.first(std::min<std::size_t>(bytes.size(), 0xFFFF));
    if (file->is_device) {
        if (offered.empty()) {
            return static_cast<std::uint16_t>(0);
        }
        return devices_->device_write(file->device, offered);
    }
    if (offered.empty()) {
        return write_nothing(handle);
    }
    if (!file->archive_settled) {
        if (DosStatus marked = settle_archive(*file); !marked) {
            if (marked.error() == DosError::insufficient_disk_space) {
                return static_cast<std::uint16_t>(0);  // no room for the mark: a full disk
            }
            return marked.error();
        }
    }
    // A write to the file clears its "not written" bit, whatever it manages to write.
    file->written = true;
    return file->file->write(offered);
}

// A DOS write of zero bytes sets the file's end at the current position.
DosResult<std::uint16_t> DosKernel::write_nothing(Handle handle) {
    DosStatus status = truncate(handle);
    if (!status) {
        return status.error();
    }
    return static_cast<std::uint16_t>(0);
}

DosResult<std::uint32_t> DosKernel::seek(Handle handle, std::int32_t offset, SeekOrigin origin) {
    OpenFile* file = handles_.find(handle);
    if (file == nullptr) {
        return DosError::invalid_handle;
    }
    if (file->is_device) {
        return static_cast<std::uint32_t>(0);  // DOS answers 0 for a character device
    }
    std::int64_t base = 0;
    std::int64_t distance = offset;
    if (origin == SeekOrigin::start) {
        // From the start CX:DX is an unsigned 32-bit position.
        distance = static_cast<std::uint32_t>(offset);
    } else {
        DosResult<std::uint64_t> from = origin == SeekOrigin::current
                                            ? file->file->position(DosFunction::seek)
                                            : file->file->size(DosFunction::seek);
        if (!from) {
            return from.error();
        }
        base = static_cast<std::int64_t>(*from);
    }
    const std::int64_t target = base + distance;
    // DOS positions are 32-bit; a position before the start or beyond 4 GiB cannot be
    // answered truthfully, so the call fails with its fallback code and the position stays.
    if (target < 0 || target > 0xFFFFFFFFLL) {
        return DosError::invalid_function;
    }
    if (DosStatus moved = file->file->set_position(static_cast<std::uint64_t>(target)); !moved) {
        return moved.error();
    }
    return static_cast<std::uint32_t>(target);
}

DosStatus DosKernel::truncate(Handle handle) {
    OpenFile* file = handles_.find(handle);
    if (file == nullptr) {
        return DosError::invalid_handle;
    }
    if (file->mode == AccessMode::read_only) {
        return DosError::access_denied;
    }
    if (file->is_device) {
        return {};
    }
    DosResult<std::uint64_t> position = file->file->position(DosFunction::write);
    if (!position) {
        return position.error();
    }
    DosResult<std::uint64_t> size = file->file->size(DosFunction::write);
    if (!size) {
        return size.error();
    }
    // Cutting a file short that another handle has open is refused like emptying it.
    if (*position < *size && handles_.open_count(file->identity) > 1) {
        return DosError::sharing_violation;
    }
    // A cut the disk has no room for is refused.
    auto refused = [](DosError error) {
        return error == DosError::insufficient_disk_space ? DosError::access_denied : error;
    };
    if (DosStatus marked = settle_archive(*file); !marked) {
        return refused(marked.error());
    }
    if (DosStatus cut = file->file->resize(*position); !cut) {
        return refused(cut.error());
    }
    file->written = true;
    return {};
}

DosStatus DosKernel::close(Handle handle) {
    OpenFile* file = handles_.find(handle);
    if (file == nullptr) {
        return DosError::invalid_handle;
    }
    handles_.release(*file);
    return {};
}

DosResult<DeviceInfo> DosKernel::device_info(Handle handle) {
    OpenFile* file = handles_.find(handle);
    if (file == nullptr) {
        return DosError::invalid_handle;
    }
    const bool waiting = file->is_device && devices_->device_input_available(file->device);
    return DeviceInfo{device_information(*file, waiting)};
}

DosStatus DosKernel::set_raw_mode(Handle handle) {
    OpenFile* file = handles_.find(handle);
    if (file == nullptr) {
        return DosError::invalid_handle;
    }
    // 4401h sets the mode of a character device; a disk file has no such mode.
    if (!file->is_device) {
        return DosError::invalid_function;
    }
    file->raw = true;
    return {};
}

}  // namespace ondrel::platform::dos
