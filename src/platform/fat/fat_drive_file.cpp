/*
 * Gives the kernel a byte stream over an open FAT file: a position that moves with each transfer,
 * above a FatFile whose entry and cluster chain the volume updates. Positions are 64 bits wide
 * while the volume takes 32, so the range is checked before narrowing.
 */
#include <algorithm>

#include "platform/fat/fat_drive_parts.hpp"

namespace ondrel::platform::fat {

FatDriveFile::FatDriveFile(FatDrive& drive, FatFile file) : drive_(drive), file_(std::move(file)) {}

// The entry's final size and stamp reach the image at the close; a failure there has no one
// left to hear it (the data and the table were written already).
FatDriveFile::~FatDriveFile() {
    (void)drive_.volume().close(file_);
}

dos::FileIdentity FatDriveFile::identity() const {
    return drive_.entry_now(file_.located).identity;
}

DosResult<std::uint16_t> FatDriveFile::read(std::span<std::uint8_t> buffer) {
    if (position_ >= file_.located.entry.size) {
        return std::uint16_t{0};
    }
    // The count returned has 16 bits, so a larger buffer is filled to 65535 bytes at most.
    auto got = drive_.volume().read(file_, static_cast<std::uint32_t>(position_),
                                    buffer.first(std::min<std::size_t>(buffer.size(), 0xFFFF)));
    if (!got) {
        return got.error();
    }
    position_ += *got;
    return static_cast<std::uint16_t>(*got);
}

DosResult<std::uint16_t> FatDriveFile::write(std::span<const std::uint8_t> bytes) {
    // set_position accepts any value, so one past the 32-bit range is caught here and nothing is
    // written.
    if (position_ > 0xFFFFFFFF) {
        return std::uint16_t{0};
    }
    auto put = drive_.volume().write(file_, static_cast<std::uint32_t>(position_),
                                     bytes.first(std::min<std::size_t>(bytes.size(), 0xFFFF)),
                                     drive_.stamp_now());
    if (!put) {
        return put.error();
    }
    position_ += *put;
    return static_cast<std::uint16_t>(*put);
}

DosStatus FatDriveFile::set_position(std::uint64_t position) {
    position_ = position;
    return {};
}

DosStatus FatDriveFile::resize(std::uint64_t size) {
    if (size > 0xFFFFFFFF) {
        return DosError::insufficient_disk_space;
    }
    const auto wanted = static_cast<std::uint32_t>(size);
    if (DosStatus done = drive_.volume().truncate(file_, wanted, drive_.stamp_now()); !done) {
        return done;
    }
    // Growing on a full disk can end without an error but short of the wanted size, so the size
    // itself must be compared.
    return file_.located.entry.size == wanted ? DosStatus{}
                                              : DosStatus{DosError::insufficient_disk_space};
}

DosStatus FatDriveFile::mark_archive() {
    file_.located.entry.attribute |= DosAttribute::archive;
    // The volume's close skips a file not marked as written, so the flag is raised to force the
    // entry out. The file stays usable afterwards.
    file_.written = true;
    return drive_.volume().close(file_);
}

}  // namespace ondrel::platform::fat
