// The DOS handle calls on open files and devices: read, write, seek, truncate, close, device
// information and raw mode, and the handle table they share with open and create.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/host/files/dos_attributes.hpp"
#include "platform/host/files/file_system_state.hpp"
#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

namespace detail {

OpenFile* FileSystemState::find_handle(Handle handle) {
    if (handle < first_handle) {
        return nullptr;
    }
    std::size_t index = handle - first_handle;
    if (index >= handles.size() || !handles[index].in_use) {
        return nullptr;
    }
    return &handles[index];
}

DosResult<Handle> FileSystemState::add_handle(OpenFile file) {
    std::size_t index = 0;
    while (index < handles.size() && handles[index].in_use) {
        ++index;
    }
    if (index + first_handle > 0xFFFF) {
        return DosError::too_many_open_files;
    }
    file.in_use = true;
    if (!file.is_device) {
        ++open_count[file.identity];
    }
    if (index == handles.size()) {
        handles.push_back(file);
    } else {
        handles[index] = file;
    }
    return static_cast<Handle>(index + first_handle);
}

void FileSystemState::release_handle(OpenFile& file) {
    if (!file.is_device) {
        auto it = open_count.find(file.identity);
        if (it != open_count.end() && --it->second <= 0) {
            open_count.erase(it);
        }
        UniqueFd closing(file.fd);
    }
    file = OpenFile{};
}

}  // namespace detail

namespace {

// A file DOS changes is marked for the next backup: before its first change through a
// handle, a stored attribute without archive gains it (one attribute write per open file).
// A failure (its errno is answered) refuses the change before anything is written.
int settle_archive(detail::OpenFile& file) {
    if (file.archive_settled) {
        return 0;
    }
    const int error_number = mark_archive(file.fd);
    file.archive_settled = error_number == 0;
    return error_number;
}

}  // namespace

DosResult<std::uint16_t> HostDosFileSystem::read(Handle handle, std::span<std::uint8_t> buffer) {
    detail::OpenFile* file = state_->find_handle(handle);
    if (file == nullptr) {
        return DosError::invalid_handle;
    }
    if (file->mode == AccessMode::write_only) {
        return DosError::access_denied;
    }
    std::span<std::uint8_t> wanted = buffer.first(std::min<std::size_t>(buffer.size(), 0xFFFF));
    if (file->is_device) {
        return state_->devices->device_read(file->device, wanted);
    }
    const ssize_t count =
        retry_interrupted([&] { return ::read(file->fd, wanted.data(), wanted.size()); });
    if (count < 0) {
        return dos_error_from_host({errno, DosFunction::read, true});
    }
    return static_cast<std::uint16_t>(count);
}

DosResult<std::uint16_t> HostDosFileSystem::write(Handle handle,
                                                  std::span<const std::uint8_t> bytes) {
    detail::OpenFile* file = state_->find_handle(handle);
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
        return state_->devices->device_write(file->device, offered);
    }
    if (offered.empty()) {
        // A DOS write of zero bytes sets the file's end at the current position.
        DosStatus status = truncate(handle);
        if (!status) {
            return status.error();
        }
        return static_cast<std::uint16_t>(0);
    }
    if (int error_number = settle_archive(*file); error_number != 0) {
        DosError error = dos_error_from_host({error_number, DosFunction::write, true});
        if (error == DosError::none) {
            return static_cast<std::uint16_t>(0);  // no room for the mark: a full disk
        }
        return error;
    }
    // One host write per call.
    const ssize_t count =
        retry_interrupted([&] { return ::write(file->fd, offered.data(), offered.size()); });
    if (count < 0) {
        DosError error = dos_error_from_host({errno, DosFunction::write, true});
        if (error == DosError::none) {
            return static_cast<std::uint16_t>(0);  // disk full: DOS answers a short count
        }
        return error;
    }
    file->written = true;
    return static_cast<std::uint16_t>(count);
}

DosResult<std::uint32_t> HostDosFileSystem::seek(Handle handle, std::int32_t offset,
                                                 SeekOrigin origin) {
    detail::OpenFile* file = state_->find_handle(handle);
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
    } else if (origin == SeekOrigin::current) {
        off_t position = ::lseek(file->fd, 0, SEEK_CUR);
        if (position < 0) {
            return dos_error_from_host({errno, DosFunction::seek, true});
        }
        base = position;
    } else {
        struct stat info {};
        if (::fstat(file->fd, &info) != 0) {
            return dos_error_from_host({errno, DosFunction::seek, true});
        }
        base = info.st_size;
    }
    std::int64_t target = base + distance;
    // DOS positions are 32-bit; a position before the start or beyond 4 GiB cannot be
    // answered truthfully, so the call fails with its fallback code and the position stays.
    if (target < 0 || target > 0xFFFFFFFFLL) {
        return DosError::invalid_function;
    }
    if (::lseek(file->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        return dos_error_from_host({errno, DosFunction::seek, true});
    }
    return static_cast<std::uint32_t>(target);
}

DosStatus HostDosFileSystem::truncate(Handle handle) {
    detail::OpenFile* file = state_->find_handle(handle);
    if (file == nullptr) {
        return DosError::invalid_handle;
    }
    if (file->mode == AccessMode::read_only) {
        return DosError::access_denied;
    }
    if (file->is_device) {
        return {};
    }
    off_t position = ::lseek(file->fd, 0, SEEK_CUR);
    struct stat info {};
    if (position < 0 || ::fstat(file->fd, &info) != 0) {
        return dos_error_from_host({errno, DosFunction::write, true});
    }
    if (position < info.st_size) {
        // Cutting a file short that another handle has open is refused like emptying it.
        auto it = state_->open_count.find(file->identity);
        if (it != state_->open_count.end() && it->second > 1) {
            return DosError::sharing_violation;
        }
    }
    if (int error_number = settle_archive(*file); error_number != 0) {
        DosError error = dos_error_from_host({error_number, DosFunction::write, true});
        return error == DosError::none ? DosError::access_denied : error;
    }
    const int status = retry_interrupted([&] { return ::ftruncate(file->fd, position); });
    if (status != 0) {
        DosError error = dos_error_from_host({errno, DosFunction::write, true});
        return error == DosError::none ? DosError::access_denied : error;
    }
    file->written = true;
    return {};
}

DosStatus HostDosFileSystem::close(Handle handle) {
    detail::OpenFile* file = state_->find_handle(handle);
    if (file == nullptr) {
        return DosError::invalid_handle;
    }
    state_->release_handle(*file);
    return {};
}

DosResult<DeviceInfo> HostDosFileSystem::device_info(Handle handle) {
    detail::OpenFile* file = state_->find_handle(handle);
    if (file == nullptr) {
        return DosError::invalid_handle;
    }
    if (!file->is_device) {
        // A disk file: its drive (0 = A:), and bit 6 while it has not been written.
        std::uint16_t word = file->drive & 0x3F;
        if (!file->written) {
            word |= 0x40;
        }
        return DeviceInfo{word};
    }
    std::uint16_t word = 0x0080;
    switch (file->device) {
        case DosDevice::con:
            word = 0x8093;  // console input and output, fast console output
            break;
        case DosDevice::nul:
            word = 0x8084;
            break;
        case DosDevice::prn:
        case DosDevice::lpt1:
        case DosDevice::lpt2:
        case DosDevice::lpt3:
            word = 0xA080;  // output until busy
            break;
        default:
            word = 0x8080;
            break;
    }
    if (file->raw) {
        word |= 0x20;
    }
    if (state_->devices->device_input_available(file->device)) {
        word |= 0x40;
    }
    return DeviceInfo{word};
}

DosStatus HostDosFileSystem::set_raw_mode(Handle handle) {
    detail::OpenFile* file = state_->find_handle(handle);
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

}  // namespace ondrel::platform
