// The inside of HostDosFileSystem, shared by its handle calls and its directory services: the
// drives with their roots held open and their current directories, the handle table, the
// directory cache, and DOS path resolution. Every directory a path names is opened beneath
// its drive's root by the call that uses it; no name found earlier is trusted.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_names.hpp"
#include "platform/host/files/dos_directory.hpp"
#include "platform/host/files/host_dos_file_system.hpp"
#include "platform/host/files/drive_root.hpp"
#include "platform/host/host_errors.hpp"

namespace ondrel::platform::detail {

struct Drive {
    char letter = 'C';
    DriveRoot root;
    // DOS names of the current directory below the root, found again at every use.
    std::vector<std::string> current;
};

// The host identity of a file: sharing is decided by it, never by a name.
using FileIdentity = std::pair<dev_t, ino_t>;

struct OpenFile {
    bool in_use = false;
    bool is_device = false;
    DosDevice device = DosDevice::nul;
    int fd = -1;
    AccessMode mode = AccessMode::read_only;
    FileIdentity identity{};
    std::uint8_t drive = 2;  // 0 = A:
    bool written = false;
    bool raw = false;
    bool archive_settled = false;  // the stored attribute has been given archive, if it needed it
};

// A directory of a drive, opened beneath its root for the call at hand.
struct OpenDirectory {
    std::string relative;  // host names from the root, joined by "/" ("" is the root)
    UniqueFd fd;           // O_PATH
};

// A DOS path taken apart and its directories found on the host.
struct ResolvedPath {
    Drive* drive = nullptr;
    std::vector<std::string> directories;  // DOS names from the root
    OpenDirectory directory;               // the last directory
    bool has_last = false;                 // false when the path ends at a directory
    DosComponent last;
    std::optional<DosDevice> device;  // the last component is a reserved device name

    // The root-relative host path of an entry of the directory.
    std::string relative_of(const DirectoryEntry& entry) const;
};

struct FileSystemState {
    std::map<char, Drive> drives;
    DeviceBackend* devices = nullptr;
    char current_drive = 'C';
    DirectoryCache cache;
    std::vector<OpenFile> handles;  // handle number = index + first_handle
    std::map<FileIdentity, int> open_count;
    std::optional<Trash> trash;  // deleted files go there (--trash), else they are unlinked

    static constexpr Handle first_handle = 5;  // 0-4 are DOS's standard handles

    // DOS paths on the drives (dos_paths.cpp).
    Drive* drive(char letter);
    // Splits, normalises and resolves a DOS path; directories must exist.
    DosResult<ResolvedPath> resolve(const std::string& path, DosFunction function);
    // The same for a path that must name one file (open, create, get attribute): a path that
    // ends in its directory is a bad path; a wildcard or no DOS name at all is a missing file.
    DosResult<ResolvedPath> resolve_file(const std::string& path, DosFunction function);
    // The same for a search pattern (find first, delete by pattern): a pattern that ends in its
    // directory ("C:\") matches nothing; a malformed last component is a bad path.
    DosResult<ResolvedPath> resolve_pattern(const std::string& pattern);
    // The listing of a resolved path's directory.
    DosResult<const DirectoryListing*> listing_of(const ResolvedPath& path, DosFunction function,
                                                  EntryDetail describe = EntryDetail::none);
    // The entry of a resolved path's directory that has the DOS name, or null; the listing
    // is read only where one look at the host cannot answer (DirectoryCache::find_entry).
    DosResult<const DirectoryEntry*> entry_of(const ResolvedPath& path, const std::string& dos_name,
                                              DosFunction function);
    // A drive's DOS directory, opened beneath its root now.
    DosResult<OpenDirectory> open_directory(Drive& drive,
                                            const std::vector<std::string>& directories,
                                            DosFunction function);
    bool is_open_elsewhere(const FileIdentity& identity) const;

    // The handle table (dos_handles.cpp).
    OpenFile* find_handle(Handle handle);  // null when the handle is not open
    DosResult<Handle> add_handle(OpenFile file);
    void release_handle(OpenFile& file);
};

// The key of a drive's directory in the cache (dos_paths.cpp).
std::string cache_key(const Drive& drive, const std::string& relative);

}  // namespace ondrel::platform::detail

namespace ondrel::platform {

struct HostDosFileSystem::State : detail::FileSystemState {};

}  // namespace ondrel::platform
