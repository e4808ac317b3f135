/*
 * Serves bounded reads and writes on one locked host file. Opening settles the access mode, checks
 * the file's kind and takes the lock before an object exists, so a failure at any step leaves
 * nothing behind but the reason. Transfers are held to the size seen at opening and loop until the
 * whole span is done. A failed read or readiness check sets a flag that is not cleared again, and
 * later reads are refused by it without touching the file.
 */
#include "platform/host/files/image_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ondrel::platform {

namespace {

// Why a write into the image failed, as a disk driver says it.
DosError write_failure(int error_number) {
    switch (error_number) {
        case EROFS:
        case EACCES:
        case EPERM:
        case EBADF:
            return DosError::write_protected;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            // A sparse image whose host disk is full: the sector cannot be written.
            return DosError::write_fault;
        default:
            return DosError::drive_not_ready;
    }
}

}  // namespace

ImageFile::ImageFile(std::string host_path, UniqueFd fd, const struct stat& info, bool writable)
    : host_path_(std::move(host_path)),
      fd_(std::move(fd)),
      info_(info),
      size_(static_cast<std::uint64_t>(info.st_size)),
      writable_(writable) {}

std::unique_ptr<ImageFile> ImageFile::open(const std::string& host_path, std::string& problem) {
    bool writable = true;
    // Only a refusal of write access leads to the second, read-only try; another error, such as a
    // missing file, is reported as it stands.
    UniqueFd fd(retry_interrupted(
        [&] { return ::open(host_path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY); }));
    if (!fd.valid() && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        writable = false;
        fd.reset(retry_interrupted(
            [&] { return ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); }));
    }
    if (!fd.valid()) {
        problem = std::string("it cannot be opened (") + std::strerror(errno) + ")";
        return nullptr;
    }
    // The descriptor is examined rather than the path, so the facts are those of the file actually
    // opened, even if its name has been given to another since.
    ObjectStat facts = stat_descriptor(fd.get());
    if (!facts.ok() || !S_ISREG(facts.info.st_mode)) {
        problem = "it is not a regular file";
        return nullptr;
    }
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting for its holder.
    if (retry_interrupted(
            [&] { return ::flock(fd.get(), (writable ? LOCK_EX : LOCK_SH) | LOCK_NB); }) != 0) {
        problem = errno == EWOULDBLOCK
                      ? "another program holds it locked"
                      : std::string("it cannot be locked (") + std::strerror(errno) + ")";
        return nullptr;
    }
    return std::unique_ptr<ImageFile>(
        new ImageFile(host_path, std::move(fd), facts.info, writable));
}

DosStatus ImageFile::transfer_refusal(std::uint64_t offset, std::size_t size) const {
    if (gone_) {
        return DosError::drive_not_ready;
    }
    // Compared by subtraction so that a huge offset plus size cannot wrap round. With size_ 1000
    // and offset 900, 100 bytes pass and 101 are refused; an empty transfer at offset 1000 passes.
    if (offset > size_ || size > size_ - offset) {
        return DosError::sector_not_found;
    }
    return {};
}

DosStatus ImageFile::read(std::uint64_t offset, std::span<std::uint8_t> bytes) {
    if (DosStatus refused = transfer_refusal(offset, bytes.size()); !refused.ok()) {
        return refused;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = retry_interrupted([&] {
            return ::pread(fd_.get(), bytes.data() + done, bytes.size() - done,
                           static_cast<off_t>(offset + done));
        });
        if (got <= 0) {
            // Shortened under us, or the medium failed: the drive is not there any more.
            gone_ = true;
            return DosError::drive_not_ready;
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

DosStatus ImageFile::write(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    // Asked first, so a read-only image answers write-protected even for a range outside it or
    // after it is gone.
    if (!writable_) {
        return DosError::write_protected;
    }
    if (DosStatus refused = transfer_refusal(offset, bytes.size()); !refused.ok()) {
        return refused;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = retry_interrupted([&] {
            return ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                            static_cast<off_t>(offset + done));
        });
        // A write that moves nothing counts as a full disk and becomes a write fault. Unlike a
        // failed read this leaves gone_ alone, so later transfers are still tried; bytes put by
        // earlier rounds of the loop stay in the file.
        if (put <= 0) {
            return write_failure(put < 0 ? errno : ENOSPC);
        }
        done += static_cast<std::size_t>(put);
    }
    return {};
}

DosStatus ImageFile::check_ready() {
    if (gone_) {
        return DosError::drive_not_ready;
    }
    // The name must still lead to this very file, whole and readable.
    struct stat now {};
    const ObjectStat own = stat_descriptor(fd_.get());
    // The path is compared with the identity taken at opening, while the link count and size come
    // from the open descriptor. A file that has grown still passes, since transfers stop at size_
    // anyway.
    const bool same = ::stat(host_path_.c_str(), &now) == 0 && own.ok() &&
                      same_object(now, info_) && own.info.st_nlink > 0 &&
                      static_cast<std::uint64_t>(own.info.st_size) >= size_ &&
                      ::access(host_path_.c_str(), R_OK) == 0;
    if (!same) {
        gone_ = true;
        return DosError::drive_not_ready;
    }
    return {};
}

}  // namespace ondrel::platform
