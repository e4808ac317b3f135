// The DOS file system on host directories mapped as drives: the drives and their roots, and
// the handle calls that open and create files. Devices named by the reserved names go to the
// DeviceBackend. Every file is opened beneath its drive's root at the moment of use; the
// other handle calls are in dos_handles.cpp, the directory services in
// dos_directory_services.cpp and dos_find.cpp.
#include "platform/host/files/host_dos_file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/environment.hpp"
#include "platform/host/files/dos_attributes.hpp"
#include "platform/host/files/file_system_state.hpp"
#include "platform/host/files/new_host_name.hpp"
#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

namespace {

using detail::FileIdentity;
using detail::OpenFile;
using detail::ResolvedPath;

std::uint8_t drive_index(const ResolvedPath& path) {
    return static_cast<std::uint8_t>(path.drive->letter - 'A');
}

int host_open_flags(AccessMode mode) {
    switch (mode) {
        case AccessMode::write_only:
            return O_WRONLY;
        case AccessMode::read_write:
            return O_RDWR;
        case AccessMode::read_only:
            break;
    }
    return O_RDONLY;
}

// An existing entry as the host finds it now, by a descriptor that opens nothing (no FIFO or
// device node acts on it).
struct FoundFile {
    const DriveRoot* root = nullptr;
    std::string relative;
    UniqueFd fd;  // O_PATH
    struct stat info {};
};

DosResult<FoundFile> find_file(const ResolvedPath& where, const DirectoryEntry& entry,
                               DosFunction function) {
    FoundFile found;
    found.root = &where.drive->root;
    found.relative = where.relative_of(entry);
    HostOpen opened = where.drive->root.open(found.relative, O_PATH);
    if (!opened.ok()) {
        return dos_error_from_host({opened.error_number, function, true});
    }
    ObjectStat now = stat_descriptor(opened.fd.get());
    if (!now.ok()) {
        return dos_error_from_host({now.error_number, function, true});
    }
    found.fd = std::move(opened.fd);
    found.info = now.info;
    return found;
}

// The file found opened for real, as the same regular file, never blocking on the way.
DosResult<UniqueFd> open_found(const ResolvedPath& where, const FoundFile& found, int flags,
                               DosFunction function) {
    HostOpen opened = where.drive->root.open(found.relative, flags | O_NOCTTY | O_NONBLOCK);
    if (!opened.ok()) {
        return dos_error_from_host({opened.error_number, function, true});
    }
    ObjectStat now = stat_descriptor(opened.fd.get());
    if (!now.ok() || !S_ISREG(now.info.st_mode) || !same_object(now.info, found.info)) {
        return DosError::access_denied;  // replaced by something else meanwhile
    }
    const int status = ::fcntl(opened.fd.get(), F_GETFL);
    if (status >= 0) {
        ::fcntl(opened.fd.get(), F_SETFL, status & ~O_NONBLOCK);
    }
    return std::move(opened.fd);
}

DosResult<Handle> open_device(detail::FileSystemState& state, DosDevice device, AccessMode mode,
                              std::uint8_t drive) {
    OpenFile file;
    file.is_device = true;
    file.device = device;
    file.mode = mode;
    file.drive = drive;
    return state.add_handle(file);
}

DosResult<Handle> add_file(detail::FileSystemState& state, UniqueFd fd, AccessMode mode,
                           FileIdentity identity, std::uint8_t drive) {
    OpenFile file;
    file.fd = fd.get();
    file.mode = mode;
    file.identity = identity;
    file.drive = drive;
    DosResult<Handle> handle = state.add_handle(file);
    if (handle) {
        fd.release();  // the handle owns it now
    }
    return handle;
}

}  // namespace

DriveMap HostDosFileSystem::drives_from_settings(const Environment& environment,
                                                 const std::string& start_directory) {
    DriveMap drives;
    constexpr std::string_view prefix = "ONDREL_DRIVE_";
    for (const std::string& setting : environment.strings()) {
        if (setting.size() < prefix.size() + 3 || setting.compare(0, prefix.size(), prefix) != 0 ||
            setting[prefix.size() + 1] != '=') {
            continue;
        }
        char letter =
            static_cast<char>(dos_upper(static_cast<std::uint8_t>(setting[prefix.size()])));
        if (letter < 'A' || letter > 'Z') {
            continue;
        }
        drives[letter] = setting.substr(prefix.size() + 2);
    }
    // C: is always the start directory.
    drives['C'] = start_directory;
    return drives;
}

HostDosFileSystem::HostDosFileSystem(const DriveMap& drives, DeviceBackend& devices)
    : state_(std::make_unique<State>()) {
    state_->devices = &devices;
    for (const auto& [letter, host] : drives) {
        // A directory that cannot be found maps no drive.
        detail::Drive drive;
        drive.letter = letter;
        if (DriveRoot::open_root(host, drive.root) != 0) {
            continue;
        }
        state_->drives.emplace(letter, std::move(drive));
    }
    if (state_->drives.count('C') == 0 && !state_->drives.empty()) {
        state_->current_drive = state_->drives.begin()->first;
    }
}

HostDosFileSystem::~HostDosFileSystem() {
    for (OpenFile& file : state_->handles) {
        if (file.in_use) {
            state_->release_handle(file);
        }
    }
}

void HostDosFileSystem::leave_caches_for_exit() {
    state_->cache.leave_for_exit();
}

DosResult<Handle> HostDosFileSystem::open(const std::string& path, AccessMode mode) {
    DosResult<ResolvedPath> resolved = state_->resolve_file(path, DosFunction::open);
    if (!resolved) {
        return resolved.error();
    }
    ResolvedPath& where = *resolved;
    if (where.device) {
        return open_device(*state_, *where.device, mode, drive_index(where));
    }
    DosResult<const DirectoryEntry*> looked_up =
        state_->entry_of(where, where.last.name, DosFunction::open);
    if (!looked_up) {
        return looked_up.error();
    }
    const DirectoryEntry* entry = *looked_up;
    if (entry == nullptr) {
        return DosError::file_not_found;
    }
    DosResult<FoundFile> found = find_file(where, *entry, DosFunction::open);
    if (!found) {
        return found.error();
    }
    // Directories, FIFOs, sockets and device nodes are no DOS files; some act on being opened.
    // Read-only is enforced here, not left to the kernel, which lets root write anything.
    const mode_t host_mode = found->info.st_mode;
    if (!S_ISREG(host_mode)) {
        return DosError::access_denied;
    }
    if (mode != AccessMode::read_only) {
        DosError refusal =
            change_refusal((host_mode & S_IWUSR) != 0,
                           read_stored_attribute_of(found->fd.get(), *found->root, found->relative),
                           DosFunction::open);
        if (refusal != DosError::none) {
            return refusal;
        }
    }
    FileIdentity identity{found->info.st_dev, found->info.st_ino};
    // Opening for writing only is how a file is opened to be emptied: never while it is open
    // on another handle ("copy a.txt a.txt"). Read-write (Update) keeps the contents and is
    // allowed.
    if (mode == AccessMode::write_only && state_->is_open_elsewhere(identity)) {
        return DosError::sharing_violation;
    }
    DosResult<UniqueFd> fd = open_found(where, *found, host_open_flags(mode), DosFunction::open);
    if (!fd) {
        return fd.error();
    }
    return add_file(*state_, std::move(*fd), mode, identity, drive_index(where));
}

namespace {

// Whether a create may empty an existing file: a regular file, not read-only, not hidden or
// system unless the create names those bits, and not open on another handle (emptying it
// would destroy what that handle reads).
DosStatus may_replace(const detail::FileSystemState& state, const FoundFile& found,
                      std::uint8_t hidden_system) {
    if (!S_ISREG(found.info.st_mode)) {
        return DosError::access_denied;
    }
    const StoredRead stored = read_stored_attribute_of(found.fd.get(), *found.root, found.relative);
    DosError refusal =
        change_refusal((found.info.st_mode & S_IWUSR) != 0, stored, DosFunction::create);
    if (refusal != DosError::none) {
        return refusal;
    }
    if (stored.value() && (stored.mask & (DosAttribute::hidden | DosAttribute::system) &
                           ~std::uint32_t{hidden_system}) != 0) {
        return DosError::access_denied;
    }
    if (state.is_open_elsewhere({found.info.st_dev, found.info.st_ino})) {
        return DosError::sharing_violation;
    }
    return {};
}

// The created file's attributes. Read-only holds from now on; this handle may still write, as
// in DOS. The stored attribute follows the new bits in the form it had; a file without one
// gets them with archive in the text form. Everything that could refuse the create was checked
// before the file was touched: a failure here leaves the bits the file already had.
void give_attributes(int fd, const struct stat& info, DosAttribute attribute) {
    if (attribute.is_read_only()) {
        ::fchmod(fd, info.st_mode & ~static_cast<mode_t>(0222));
    }
    static_cast<void>(store_created_attribute(fd, attribute.raw()));
}

// An existing file opened to be emptied by a create, when it may be. An entry DOS cannot see
// (a link leading outside the drive) is never written through.
DosResult<UniqueFd> open_to_replace(const detail::FileSystemState& state, const ResolvedPath& where,
                                    const DirectoryEntry& entry, DosAttribute attribute) {
    DosResult<FoundFile> found = find_file(where, entry, DosFunction::create);
    if (!found) {
        return found.error() == DosError::file_not_found ? DosError::access_denied : found.error();
    }
    if (DosStatus allowed = may_replace(
            state, *found, attribute.raw() & (DosAttribute::hidden | DosAttribute::system));
        !allowed) {
        return allowed.error();
    }
    // Emptied only once the file opened is known to be the one checked: a link re-pointed
    // between the two opens must not cost another file its contents.
    DosResult<UniqueFd> opened = open_found(where, *found, O_RDWR, DosFunction::create);
    if (opened && retry_interrupted([&] { return ::ftruncate(opened->get(), 0); }) != 0) {
        return dos_error_from_host({errno, DosFunction::create, true});
    }
    return opened;
}

// A new file made under its DOS name, never through a host entry DOS cannot see.
DosResult<UniqueFd> make_new_file(const ResolvedPath& where, const std::string& host_name) {
    if (where.last.leading_blank) {
        return DosError::access_denied;  // no entry is made with a blank in front
    }
    HostOpen made = where.drive->root.open(join_relative(where.directory.relative, host_name),
                                           O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0666);
    if (!made.ok()) {
        DosError error = dos_error_from_host({made.error_number, DosFunction::create, true});
        return error == DosError::file_not_found ? DosError::path_not_found : error;
    }
    return std::move(made.fd);
}

}  // namespace

DosResult<Handle> HostDosFileSystem::create(const std::string& path, DosAttribute attribute) {
    DosResult<ResolvedPath> resolved = state_->resolve_file(path, DosFunction::create);
    if (!resolved) {
        return resolved.error();
    }
    ResolvedPath& where = *resolved;
    if (where.device) {
        // Creating a device opens it; nothing is emptied.
        return open_device(*state_, *where.device, AccessMode::read_write, drive_index(where));
    }
    // Only read-only, hidden, system and archive can be given to a new file.
    if (attribute.has(DosAttribute::volume) || attribute.has(DosAttribute::directory)) {
        return DosError::access_denied;
    }
    DosResult<const DirectoryEntry*> looked_up =
        state_->entry_of(where, where.last.name, DosFunction::create);
    if (!looked_up) {
        return looked_up.error();
    }
    const DirectoryEntry* entry = *looked_up;
    const std::string host_name = new_host_name(where.last.name);
    DosResult<UniqueFd> opened = entry != nullptr
                                     ? open_to_replace(*state_, where, *entry, attribute)
                                     : make_new_file(where, host_name);
    if (!opened) {
        return opened.error();
    }
    UniqueFd fd = std::move(*opened);
    ObjectStat info = stat_descriptor(fd.get());
    give_attributes(fd.get(), info.info, attribute);
    if (entry == nullptr) {
        state_->cache.note_added(
            detail::cache_key(*where.drive, where.directory.relative), where.directory.fd.get(),
            DirectoryEntry{host_name, where.last.name, false, false, std::nullopt});
    }
    DosResult<Handle> handle = add_file(*state_, std::move(fd), AccessMode::read_write,
                                        {info.info.st_dev, info.info.st_ino}, drive_index(where));
    if (handle) {
        state_->find_handle(*handle)->archive_settled = true;  // given with the create
    }
    return handle;
}

}  // namespace ondrel::platform
