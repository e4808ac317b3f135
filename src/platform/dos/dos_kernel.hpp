// The DOS file services over a set of drives: every DOS rule of the handle calls and the
// directory services, whatever kind of storage the drives are (drive.hpp says what a drive
// does). Devices named by the reserved names are served through a DeviceBackend. The class
// is carried out in five rooms, named at each group of its calls below.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/device_backend.hpp"
#include "platform/dos/dos_path.hpp"
#include "platform/dos/drive.hpp"
#include "platform/dos/handle_table.hpp"
#include "platform/dos_file_system.hpp"

namespace ondrel::platform::dos {

// The packed DOS time and date of now, as the entries of the devices show it.
struct DosStamp {
    std::uint16_t time = 0;
    std::uint16_t date = 0;
};
using StampSource = std::function<DosStamp()>;

// Drive letter ('A'..'Z') to its drive.
using Drives = std::map<char, std::unique_ptr<Drive>>;

class DosKernel : public DosFileSystem {
  public:
    // Set-up, open and create (dos_kernel.cpp). The current drive is C:, or the first drive
    // when there is no C:.
    DosKernel(Drives&& drives, DeviceBackend& devices, StampSource now);
    ~DosKernel() override;
    DosKernel(const DosKernel&) = delete;
    DosKernel& operator=(const DosKernel&) = delete;

    DosResult<Handle> open(const std::string& path, AccessMode mode) override;
    DosResult<Handle> create(const std::string& path, DosAttribute attribute) override;

    // The handle calls (kernel_handles.cpp).
    DosResult<std::uint16_t> read(Handle handle, std::span<std::uint8_t> buffer) override;
    DosResult<std::uint16_t> write(Handle handle, std::span<const std::uint8_t> bytes) override;
    DosResult<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekOrigin origin) override;
    DosStatus truncate(Handle handle) override;
    DosStatus close(Handle handle) override;
    DosResult<DeviceInfo> device_info(Handle handle) override;
    DosStatus set_raw_mode(Handle handle) override;

    // Find first/next, the listing of names and the attribute query (kernel_find.cpp).
    DosResult<FindEntry> find_first(const std::string& pattern, std::uint8_t attribute_mask,
                                    FindState& state) override;
    DosResult<FindEntry> find_next(FindState& state) override;
    DosStatus list_names(const std::string& pattern, std::uint8_t attribute_mask,
                         FunctionRef<void(std::string_view, bool)> each) override;
    DosResult<DosAttribute> get_attribute(const std::string& path) override;

    // Delete, one name or by pattern (kernel_delete.cpp).
    DosStatus remove(const std::string& path) override;
    DosStatus remove_matching(const std::string& pattern) override;

    // Rename, the current directories and drive, free space (kernel_directories.cpp).
    DosStatus rename(const std::string& old_path, const std::string& new_path) override;
    DosStatus change_directory(const std::string& path) override;
    DosResult<std::string> current_directory(std::uint8_t drive) const override;
    std::uint8_t current_drive() const override;
    DosResult<DiskFree> free_space(std::uint8_t drive) const override;

    // The current directory of a drive's letter, or null when the letter maps no drive.
    const DirectoryPath* current_path(char letter) const;

  private:
    struct MountedDrive {
        std::unique_ptr<Drive> drive;
        DirectoryPath current;  // found again at every use
    };
    // A DOS path taken apart, its drive known and its directory found for the call.
    struct Resolved {
        char letter = 'C';
        MountedDrive* mounted = nullptr;
        std::unique_ptr<DriveDirectory> directory;
        bool has_last = false;
        DosComponent last;
        std::optional<DosDevice> device;  // the last component is a reserved device name
        std::uint8_t drive_index() const { return static_cast<std::uint8_t>(letter - 'A'); }
        const DirectoryPath& directories() const { return directory->path(); }
    };

    // DOS paths on the drives (dos_kernel.cpp).
    MountedDrive* mounted(char letter);
    const MountedDrive* mounted_by_number(std::uint8_t drive) const;
    DosResult<Resolved> resolve(const std::string& path, DosFunction function);
    // The same for a path that must name one file (open, create, get attribute): a path that
    // ends in its directory is a bad path; a wildcard or no DOS name at all is a missing file.
    DosResult<Resolved> resolve_file(const std::string& path, DosFunction function);
    // The same for a search pattern (find first, delete by pattern): a pattern that ends in
    // its directory ("C:\") matches nothing; a malformed last component is a bad path.
    DosResult<Resolved> resolve_pattern(const std::string& pattern);
    DosResult<Handle> add_device(DosDevice device, AccessMode mode, std::uint8_t drive);
    DosResult<Handle> add_file(std::unique_ptr<DriveFile> file, AccessMode mode, std::uint8_t drive,
                               bool archive_settled);
    // Find first of one directory (kernel_find.cpp).
    DosResult<FindEntry> find_matches(const std::string& pattern, std::uint8_t attribute_mask,
                                      EntryDetail detail, FindMatches& found);
    void add_dot_entries(Resolved& where, std::string_view template_form, EntryDetail detail,
                         std::vector<FoundEntry>& found);
    // Archive on the first change through a handle, and the write of no bytes
    // (kernel_handles.cpp): out of the way of the plain write.
    [[gnu::noinline]] static DosStatus settle_archive(OpenFile& file);
    [[gnu::noinline]] DosResult<std::uint16_t> write_nothing(Handle handle);

    std::map<char, MountedDrive> drives_;  // before the handles: files close first
    DeviceBackend* devices_;
    StampSource now_;
    char current_drive_ = 'C';
    HandleTable handles_;
};

}  // namespace ondrel::platform::dos
