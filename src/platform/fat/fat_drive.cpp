/*
 * Answers the kernel's drive requests by looking entries up in the FAT volume and turning the
 * results into DOS terms. A directory is opened by following its path one name at a time from the
 * root, and the object returned carries the cluster that was reached. Renaming works on two such
 * objects and lets the caller's decision come between the checks and the change. Free space is
 * scaled to fit the 16-bit fields of DOS's answer.
 */
#include "platform/fat/fat_drive.hpp"

#include <algorithm>

#include "platform/fat/fat_drive_parts.hpp"

namespace ondrel::platform::fat {

FatStamp fat_stamp(DosDate date, DosTime time) {
    // The year has seven bits, hence 1980 to 2107; month and day are packed as given. 15 March
    // 1994 becomes (14 << 9) | (3 << 5) | 15 = 1C6Fh. Seconds are kept in steps of two, so an odd
    // second is rounded down.
    const int year = std::clamp<int>(date.year, 1980, 2107) - 1980;
    return {static_cast<std::uint16_t>((year << 9) | (date.month << 5) | date.day),
            static_cast<std::uint16_t>((time.hour << 11) | (time.minute << 5) | (time.second / 2))};
}

FatDrive::FatDrive(std::unique_ptr<BlockDevice> image, std::unique_ptr<FatVolume> volume,
                   std::function<FatStamp()> now, std::uint64_t volume_identity)
    : image_(std::move(image)),
      volume_(std::move(volume)),
      now_(std::move(now)),
      volume_identity_(volume_identity) {}

FatStamp FatDrive::stamp_now() {
    return now_();
}

dos::EntryNow FatDrive::entry_now(const LocatedEntry& located) const {
    dos::EntryNow now;
    const std::uint8_t bits = located.entry.attribute;
    // The directory bit is tested first, so an entry that carries both bits counts as a directory.
    now.kind = (bits & DosAttribute::directory) != 0 ? dos::EntryKind::directory
               : (bits & DosAttribute::volume) != 0  ? dos::EntryKind::other
                                                     : dos::EntryKind::file;
    now.attribute = DosAttribute(static_cast<std::uint8_t>(bits & 0x3F));
    // The entry's offset on the volume tells it apart from others, and the volume's own number
    // keeps equal offsets on different volumes distinct.
    now.identity = {volume_identity_, located.offset};
    return now;
}

DosResult<std::unique_ptr<dos::DriveDirectory>> FatDrive::open_directory(
    const dos::DirectoryPath& path, DosFunction) {
    // An empty path looks nothing up below, so for the root this check alone reports a medium that
    // went away.
    if (DosStatus ready = volume_->check_ready(); !ready) {
        return ready.error();
    }
    std::uint32_t cluster = 0;
    for (const std::string& name : path) {
        auto found = volume_->find(cluster, name);
        if (!found) {
            // A missing name on the way is a bad path to DOS, not a missing file; other failures,
            // such as a read fault, pass through unchanged.
            return found.error() == DosError::file_not_found ? DosError::path_not_found
                                                             : found.error();
        }
        if ((found->entry.attribute & DosAttribute::directory) == 0 ||
            hidden_from_kernel(found->entry)) {
            return DosError::path_not_found;
        }
        cluster = found->entry.first_cluster;
    }
    return std::unique_ptr<dos::DriveDirectory>(new FatDriveDirectory(*this, path, cluster));
}

DosStatus FatDrive::rename(dos::DriveDirectory& from, std::string_view dos_name,
                           dos::DriveDirectory& to, std::string_view new_name,
                           dos::EntryDecision decide) {
    // Both directories must have been opened by a FAT drive: the casts are not checked at run
    // time.
    auto& source = static_cast<FatDriveDirectory&>(from);
    auto& target = static_cast<FatDriveDirectory&>(to);
    auto located = volume_->find(source.cluster(), dos_name);
    if (!located) {
        return located.error();
    }
    if (hidden_from_kernel(located->entry)) {
        return DosError::file_not_found;
    }
    // Success here means the new name is in use, so the rename is refused; only file_not_found
    // lets it go on. An entry renamed to its own name finds itself and is refused too.
    auto taken = volume_->find(target.cluster(), new_name);
    if (taken) {
        return DosError::access_denied;
    }
    if (taken.error() != DosError::file_not_found) {
        return taken.error();
    }
    // The decision is asked for last, when the source is known to exist and the new name to be
    // free, and a refusal leaves the volume untouched.
    if (DosStatus decided = decide(entry_now(*located)); !decided) {
        return decided;
    }
    return volume_->rename(*located, target.cluster(), new_name);
}

DosResult<DiskFree> FatDrive::free_space() {
    if (DosStatus ready = volume_->check_ready(); !ready) {
        return ready.error();
    }
    auto free = volume_->free_clusters();
    if (!free) {
        return free.error();
    }
    // DOS's figures are 16 bits: a volume of more clusters is told in bigger ones, up to
    // 32 KiB, and no more than 65,535 of them even then, as later DOS versions report big
    // disks (just under 2 GiB), the sum never above the truth.
    const VolumeLayout& layout = volume_->layout();
    std::uint64_t sectors_per_cluster = layout.sectors_per_cluster;
    std::uint64_t total = layout.cluster_count;
    std::uint64_t free_clusters = *free;
    // 200,000 clusters of 8 sectors of 512 bytes become 100,000 of 16, then 50,000 of 32, where
    // the loop stops. The free count is halved in step, and each halving rounds down.
    while (total > 0xFFFF && layout.bytes_per_sector * sectors_per_cluster * 2 <= 32768) {
        sectors_per_cluster *= 2;
        total /= 2;
        free_clusters /= 2;
    }
    DiskFree result;
    result.bytes_per_sector = static_cast<std::uint16_t>(layout.bytes_per_sector);
    result.sectors_per_cluster = static_cast<std::uint16_t>(sectors_per_cluster);
    result.total_clusters = static_cast<std::uint16_t>(std::min<std::uint64_t>(total, 0xFFFF));
    result.free_clusters =
        static_cast<std::uint16_t>(std::min<std::uint64_t>(free_clusters, 0xFFFF));
    return result;
}

}  // namespace ondrel::platform::fat
