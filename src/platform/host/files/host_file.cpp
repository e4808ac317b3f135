#include "platform/host/files/host_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/files/dos_attributes.hpp"
#include "platform/host/host_errors.hpp"

namespace ondrel::platform {

namespace {

// The failures are out of the way of the calls, which run once per DOS call.
[[gnu::noinline]] DosError failure(int error_number, DosFunction function) {
    return dos_error_from_host({error_number, function, true});
}

// A read that failed: tried again while a signal interrupts it.
[[gnu::noinline]] DosResult<std::uint16_t> read_again(int fd, std::span<std::uint8_t> buffer) {
    const ssize_t count =
        errno == EINTR ? retry_interrupted([&] { return ::read(fd, buffer.data(), buffer.size()); })
                       : -1;
    if (count < 0) {
        return failure(errno, DosFunction::read);
    }
    return static_cast<std::uint16_t>(count);
}

// A write that failed: tried again while a signal interrupts it; a full disk is a short count
// of none, as DOS answers it.
[[gnu::noinline]] DosResult<std::uint16_t> write_again(int fd,
                                                       std::span<const std::uint8_t> bytes) {
    const ssize_t count =
        errno == EINTR ? retry_interrupted([&] { return ::write(fd, bytes.data(), bytes.size()); })
                       : -1;
    if (count >= 0) {
        return static_cast<std::uint16_t>(count);
    }
    const DosError error = dos_error_from_host({errno, DosFunction::write, true});
    if (error == DosError::none) {
        return static_cast<std::uint16_t>(0);
    }
    return error;
}

// A host failure of a change; a full disk is answered as no room.
DosError change_failure(int error_number) {
    const DosError error = dos_error_from_host({error_number, DosFunction::write, true});
    return error == DosError::none ? DosError::insufficient_disk_space : error;
}

}  // namespace

// Read and write are made once per DOS call: the first try is all there is to them unless it
// fails.
DosResult<std::uint16_t> HostFile::read(std::span<std::uint8_t> buffer) {
    const ssize_t count = ::read(fd_.get(), buffer.data(), buffer.size());
    if (count < 0) {
        return read_again(fd_.get(), buffer);
    }
    return static_cast<std::uint16_t>(count);
}

DosResult<std::uint16_t> HostFile::write(std::span<const std::uint8_t> bytes) {
    // One host write per call.
    const ssize_t count = ::write(fd_.get(), bytes.data(), bytes.size());
    if (count < 0) {
        return write_again(fd_.get(), bytes);
    }
    return static_cast<std::uint16_t>(count);
}

DosResult<std::uint64_t> HostFile::position(DosFunction function) {
    const off_t position = ::lseek(fd_.get(), 0, SEEK_CUR);
    if (position < 0) {
        return failure(errno, function);
    }
    return static_cast<std::uint64_t>(position);
}

DosResult<std::uint64_t> HostFile::size(DosFunction function) {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) {
        return failure(errno, function);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

DosStatus HostFile::set_position(std::uint64_t position) {
    if (::lseek(fd_.get(), static_cast<off_t>(position), SEEK_SET) < 0) {
        return failure(errno, DosFunction::seek);
    }
    return {};
}

DosStatus HostFile::resize(std::uint64_t size) {
    const int status =
        retry_interrupted([&] { return ::ftruncate(fd_.get(), static_cast<off_t>(size)); });
    if (status != 0) {
        return change_failure(errno);
    }
    return {};
}

DosStatus HostFile::mark_archive() {
    const int error_number = platform::mark_archive(fd_.get());
    if (error_number != 0) {
        return change_failure(error_number);
    }
    return {};
}

}  // namespace ondrel::platform
