// A directory of a host-directory drive, opened beneath the drive's root for one DOS call:
// its entries found by DOS name in the drive's cached listing, described by what the host
// says of them at the moment of the call, and changed through its descriptor.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/dos/drive.hpp"
#include "platform/host/files/dos_attributes.hpp"
#include "platform/host/files/host_directory_drive.hpp"
#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

// What an entry is now, as the kernel is shown it, with the host's own facts.
struct HostEntryNow {
    dos::EntryNow now;
    struct stat info {};
};

class HostDirectory final : public dos::DriveDirectory {
  public:
    HostDirectory(HostDirectoryDrive& drive, dos::DirectoryPath path, std::string relative,
                  UniqueFd fd)
        : drive_(drive),
          path_(std::move(path)),
          relative_(std::move(relative)),
          fd_(std::move(fd)) {}

    const dos::DirectoryPath& path() const override { return path_; }

    // Lookups and listings (host_directory.cpp).
    DosResult<std::optional<dos::FoundEntry>> look_up(std::string_view dos_name,
                                                      dos::EntryDetail detail,
                                                      DosFunction function) override;
    DosStatus list(std::string_view template_form, bool with_directories, dos::EntryDetail detail,
                   std::vector<dos::FoundEntry>& found) override;
    std::optional<dos::FoundEntry> describe_self(dos::EntryDetail detail) override;

    // Changes (host_entry_changes.cpp).
    DosResult<std::unique_ptr<dos::DriveFile>> open_file(std::string_view dos_name, AccessMode mode,
                                                         bool want_attribute,
                                                         dos::EntryDecision decide) override;
    DosResult<std::unique_ptr<dos::DriveFile>> create_file(std::string_view dos_name,
                                                           DosAttribute attribute,
                                                           dos::EntryDecision decide) override;
    DosStatus remove(std::string_view dos_name, dos::EntryDecision decide) override;
    // Delete by pattern (host_pattern_delete.cpp).
    DosResult<bool> remove_matching(std::string_view pattern, dos::RemoveDecision decide) override;

    // Host names from the root joined by "/" ("" is the root): the directory's key in the
    // drive's cache.
    const std::string& relative() const { return relative_; }
    int fd() const { return fd_.get(); }  // O_PATH
    UniqueFd release_fd() { return std::move(fd_); }
    HostDirectoryDrive& drive() const { return drive_; }
    // The root-relative host path of an entry of the directory.
    std::string relative_of(const DirectoryEntry& entry) const {
        return join_relative(relative_, entry.host_name);
    }
    // The entry the directory's listing gives the DOS name, or null; the listing is read
    // only where one look at the host cannot answer (DirectoryCache::find_entry).
    DosResult<const DirectoryEntry*> entry_of(std::string_view dos_name, DosFunction function);
    // What the entry is now, with its attribute: for a link, what it leads to beneath the
    // drive's root (a link leading outside is not found); else the entry itself, never
    // followed (one that became a link since the listing was read is refused).
    DosResult<HostEntryNow> entry_now(const DirectoryEntry& entry, DosFunction function) const;

  private:
    HostDirectoryDrive& drive_;
    dos::DirectoryPath path_;
    std::string relative_;
    UniqueFd fd_;
};

// The kernel's kind of a host object.
dos::EntryKind entry_kind(mode_t mode);
// The attribute of a host entry as DOS sees it, with the failure of the stored attribute's
// read in the function's code.
void set_attribute_now(dos::EntryNow& now, const struct stat& info, bool is_directory,
                       std::string_view host_name, const StoredRead& stored, DosFunction function);

}  // namespace ondrel::platform
