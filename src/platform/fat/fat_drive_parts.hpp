// The directory and the open file of a FAT drive, as the kernel sees them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/dos/drive.hpp"
#include "platform/fat/fat_drive.hpp"

namespace ondrel::platform::fat {

class FatDriveFile final : public dos::DriveFile {
  public:
    FatDriveFile(FatDrive& drive, FatFile file);
    ~FatDriveFile() override;

    dos::FileIdentity identity() const override;
    DosResult<std::uint16_t> read(std::span<std::uint8_t> buffer) override;
    DosResult<std::uint16_t> write(std::span<const std::uint8_t> bytes) override;
    DosResult<std::uint64_t> position(DosFunction) override { return position_; }
    DosResult<std::uint64_t> size(DosFunction) override { return file_.located.entry.size; }
    DosStatus set_position(std::uint64_t position) override;
    DosStatus resize(std::uint64_t size) override;
    DosStatus mark_archive() override;

  private:
    FatDrive& drive_;
    FatFile file_;
    std::uint64_t position_ = 0;
};

class FatDriveDirectory final : public dos::DriveDirectory {
  public:
    FatDriveDirectory(FatDrive& drive, dos::DirectoryPath path, std::uint32_t cluster)
        : drive_(drive), path_(std::move(path)), cluster_(cluster) {}

    std::uint32_t cluster() const { return cluster_; }

    const dos::DirectoryPath& path() const override { return path_; }
    DosResult<std::optional<dos::FoundEntry>> look_up(std::string_view dos_name,
                                                      dos::EntryDetail detail,
                                                      DosFunction function) override;
    DosStatus list(std::string_view template_form, bool with_directories, dos::EntryDetail detail,
                   std::vector<dos::FoundEntry>& found) override;
    std::optional<dos::FoundEntry> describe_self(dos::EntryDetail detail) override;
    DosResult<std::unique_ptr<dos::DriveFile>> open_file(std::string_view dos_name, AccessMode mode,
                                                         bool want_attribute,
                                                         dos::EntryDecision decide) override;
    DosResult<std::unique_ptr<dos::DriveFile>> create_file(std::string_view dos_name,
                                                           DosAttribute attribute,
                                                           dos::EntryDecision decide) override;
    DosStatus remove(std::string_view dos_name, dos::EntryDecision decide) override;
    DosResult<bool> remove_matching(std::string_view pattern, dos::RemoveDecision decide) override;

  private:
    // The entry of that name, none when absent; damage and failures as their codes.
    DosResult<std::optional<LocatedEntry>> find(std::string_view dos_name);
    // The entry of that name once the kernel's decision let it through; absent is 2.
    DosResult<LocatedEntry> find_decided(std::string_view dos_name, dos::EntryDecision decide);
    // A file the volume opened, as the kernel holds it.
    DosResult<std::unique_ptr<dos::DriveFile>> held(DosResult<FatFile> file);

    FatDrive& drive_;
    dos::DirectoryPath path_;
    std::uint32_t cluster_;
};

// An entry as a search reports it, as far as detail asks.
dos::FoundEntry found_entry(const DirectoryEntry& entry, dos::EntryDetail detail);
// A volume label (not an entry of the kernel's), or "." and ".." (the kernel adds those).
bool hidden_from_kernel(const DirectoryEntry& entry);

}  // namespace ondrel::platform::fat
