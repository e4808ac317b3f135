// The DOS file handles on host files: drives and path resolution, open/create/read/write/
// seek/truncate/close, device information and raw mode. Devices named by the reserved names
// go to the DeviceBackend. The directory services are in dos_directory_services.cpp.
#include "platform/host/dos_file_system.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/host/dos_attributes.hpp"
#include "platform/host/dos_file_system_state.hpp"
#include "platform/environment.hpp"

namespace ondrel::platform {

namespace detail {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

Drive* FileSystemState::drive(char letter) {
    auto it = drives.find(letter);
    return it == drives.end() ? nullptr : &it->second;
}

bool FileSystemState::is_open_elsewhere(const FileIdentity& identity) const {
    auto it = open_count.find(identity);
    return it != open_count.end() && it->second > 0;
}

DosResult<std::string> FileSystemState::host_directory_of(
    Drive& drive, const std::vector<std::string>& directories, DosFunction function) {
    std::string host = drive.root;
    for (const std::string& name : directories) {
        int error_number = 0;
        const DirectoryListing* listing = cache.listing(host, drive.root, error_number);
        if (listing == nullptr) {
            return dos_error_from_host({error_number, function, false});
        }
        const DirectoryEntry* entry = listing->find(name);
        if (entry == nullptr || !entry->is_directory) {
            return DosError::path_not_found;
        }
        host = entry_host_path(host, *entry);
    }
    return host;
}

DosResult<ResolvedPath> FileSystemState::resolve_file(const std::string& path,
                                                      DosFunction function) {
    DosResult<ResolvedPath> resolved = resolve(path, function);
    if (resolved && !resolved->has_last) {
        return DosError::path_not_found;
    }
    if (resolved && resolved->last.status != ComponentStatus::name) {
        return DosError::file_not_found;
    }
    return resolved;
}

DosResult<ResolvedPath> FileSystemState::resolve(const std::string& path, DosFunction function) {
    ResolvedPath result;
    std::string_view rest = path;
    char letter = current_drive;
    if (rest.size() >= 2 && rest[1] == ':' &&
        ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
        letter = static_cast<char>(dos_upper(static_cast<std::uint8_t>(rest[0])));
        rest.remove_prefix(2);
    } else if (rest.empty()) {
        return DosError::path_not_found;
    }
    // A letter that maps no drive is "invalid drive" for every call, so that the shell
    // reports the device as unavailable.
    result.drive = drive(letter);
    if (result.drive == nullptr) {
        return DosError::invalid_drive;
    }
    bool absolute = !rest.empty() && is_separator(rest.front());
    bool ends_at_directory = rest.empty() || is_separator(rest.back());
    std::vector<std::string_view> components;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || is_separator(rest[i])) {
            if (i > start) {
                components.push_back(rest.substr(start, i - start));  // runs collapse
            }
            start = i + 1;
        }
    }
    result.directories = absolute ? std::vector<std::string>{} : result.drive->current;
    for (std::size_t i = 0; i < components.size(); ++i) {
        std::string_view component = components[i];
        bool is_last = i + 1 == components.size() && !ends_at_directory;
        // "." and ".." are resolved on the DOS path itself, so ".." can never climb above
        // the drive's root: there it is "path not found", as in DOS.
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            if (result.directories.empty()) {
                return DosError::path_not_found;
            }
            result.directories.pop_back();
            continue;
        }
        if (is_last) {
            // "PRN:" names the device PRN, and "LPTR:" the file LPTR, as DOS reads them.
            if (component.size() > 1 && component.back() == ':') {
                component.remove_suffix(1);
            }
            result.last = parse_dos_component(component);
            result.has_last = true;
            break;
        }
        DosComponent directory = parse_dos_component(component);
        if (directory.status != ComponentStatus::name) {
            return DosError::path_not_found;
        }
        result.directories.push_back(std::move(directory.name));
    }
    DosResult<std::string> host = host_directory_of(*result.drive, result.directories, function);
    if (!host) {
        return host.error();
    }
    result.host_directory = std::move(*host);
    // Device names are recognised in every existing directory before the host is asked.
    if (result.has_last && result.last.status == ComponentStatus::name) {
        result.device = dos_device_from_name(result.last.name);
    }
    return result;
}

DosResult<const DirectoryListing*> FileSystemState::listing_of(const ResolvedPath& path,
                                                               DosFunction function) {
    int error_number = 0;
    const DirectoryListing* listing =
        cache.listing(path.host_directory, path.drive->root, error_number);
    if (listing == nullptr) {
        return dos_error_from_host({error_number, function, false});
    }
    return listing;
}

}  // namespace detail

namespace {

using detail::FileIdentity;
using detail::OpenFile;
using detail::ResolvedPath;

// The open-file slot of a handle, or null.
OpenFile* find_handle(detail::FileSystemState& state, Handle handle) {
    if (handle < detail::FileSystemState::first_handle) {
        return nullptr;
    }
    std::size_t index = handle - detail::FileSystemState::first_handle;
    if (index >= state.handles.size() || !state.handles[index].in_use) {
        return nullptr;
    }
    return &state.handles[index];
}

DosResult<Handle> add_handle(detail::FileSystemState& state, OpenFile file) {
    std::size_t index = 0;
    while (index < state.handles.size() && state.handles[index].in_use) {
        ++index;
    }
    if (index + detail::FileSystemState::first_handle > 0xFFFF) {
        return DosError::too_many_open_files;
    }
    file.in_use = true;
    if (!file.is_device) {
        ++state.open_count[file.identity];
    }
    if (index == state.handles.size()) {
        state.handles.push_back(file);
    } else {
        state.handles[index] = file;
    }
    return static_cast<Handle>(index + detail::FileSystemState::first_handle);
}

// A file DOS changes is marked for the next backup: before its first change through a
// handle, a stored attribute without archive gains it (one attribute write per open file).
// A failure (its errno is answered) refuses the change before anything is written.
int settle_archive(OpenFile& file) {
    if (file.archive_settled) {
        return 0;
    }
    const int error_number = mark_archive(file.fd);
    file.archive_settled = error_number == 0;
    return error_number;
}

void release_handle(detail::FileSystemState& state, OpenFile& file) {
    if (!file.is_device) {
        auto it = state.open_count.find(file.identity);
        if (it != state.open_count.end() && --it->second <= 0) {
            state.open_count.erase(it);
        }
        if (file.fd >= 0) {
            ::close(file.fd);  // the descriptor is gone whatever close says
        }
    }
    file = OpenFile{};
}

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

// Opens a host file without ever blocking on a FIFO, and only as a regular file: other host
// file kinds (FIFOs, sockets, device nodes) are not DOS files.
DosResult<int> open_regular(const std::string& host_path, int flags, DosFunction function,
                            mode_t create_mode = 0666) {
    int fd = -1;
    do {
        fd = ::open(host_path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, create_mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return dos_error_from_host({errno, function, true});
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return DosError::access_denied;
    }
    int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) {
        ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

DosResult<Handle> open_device(detail::FileSystemState& state, DosDevice device, AccessMode mode,
                              std::uint8_t drive) {
    OpenFile file;
    file.is_device = true;
    file.device = device;
    file.mode = mode;
    file.drive = drive;
    return add_handle(state, file);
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
        // The real path, so that every containment check compares like with like. A
        // directory that cannot be found maps no drive.
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(host.c_str(), nullptr),
                                                         &std::free);
        struct stat info {};
        if (!real || ::stat(real.get(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            continue;
        }
        state_->drives[letter] = detail::Drive{letter, real.get(), {}};
    }
    if (state_->drives.count('C') == 0 && !state_->drives.empty()) {
        state_->current_drive = state_->drives.begin()->first;
    }
}

HostDosFileSystem::~HostDosFileSystem() {
    for (OpenFile& file : state_->handles) {
        if (file.in_use) {
            release_handle(*state_, file);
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
    DosResult<const DirectoryListing*> listing = state_->listing_of(where, DosFunction::open);
    if (!listing) {
        return listing.error();
    }
    const DirectoryEntry* entry = (*listing)->find(where.last.name);
    if (entry == nullptr) {
        return DosError::file_not_found;
    }
    if (entry->is_directory) {
        return DosError::access_denied;
    }
    std::string host_path = entry_host_path(where.host_directory, *entry);
    struct stat info {};
    if (::stat(host_path.c_str(), &info) != 0) {
        return dos_error_from_host({errno, DosFunction::open, true});
    }
    // FIFOs, sockets and device nodes are no DOS files; some act on being opened.
    if (!S_ISREG(info.st_mode)) {
        return DosError::access_denied;
    }
    // Read-only is enforced here, not left to the kernel, which lets root write anything.
    if (mode != AccessMode::read_only) {
        DosError refusal = change_refusal((info.st_mode & S_IWUSR) != 0,
                                          read_stored_attribute(host_path), DosFunction::open);
        if (refusal != DosError::none) {
            return refusal;
        }
    }
    FileIdentity identity{info.st_dev, info.st_ino};
    // Opening for writing only is how a file is opened to be emptied: never while it is open
    // on another handle ("copy a.txt a.txt"). Read-write (Update) keeps the contents and is
    // allowed.
    if (mode == AccessMode::write_only && state_->is_open_elsewhere(identity)) {
        return DosError::sharing_violation;
    }
    DosResult<int> fd = open_regular(host_path, host_open_flags(mode), DosFunction::open);
    if (!fd) {
        return fd.error();
    }
    OpenFile file;
    file.fd = *fd;
    file.mode = mode;
    file.identity = identity;
    file.drive = drive_index(where);
    DosResult<Handle> handle = add_handle(*state_, file);
    if (!handle) {
        ::close(*fd);
    }
    return handle;
}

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
    const std::uint8_t hidden_system = DosAttribute::hidden | DosAttribute::system;
    DosResult<const DirectoryListing*> listing = state_->listing_of(where, DosFunction::create);
    if (!listing) {
        return listing.error();
    }
    const DirectoryEntry* entry = (*listing)->find(where.last.name);
    std::string host_path;
    int flags = O_RDWR | O_CREAT;
    if (entry != nullptr) {
        if (entry->is_directory) {
            return DosError::access_denied;
        }
        host_path = entry_host_path(where.host_directory, *entry);
        struct stat info {};
        if (::stat(host_path.c_str(), &info) != 0) {
            return dos_error_from_host({errno, DosFunction::create, true});
        }
        if (!S_ISREG(info.st_mode)) {
            return DosError::access_denied;
        }
        const StoredRead stored = read_stored_attribute(host_path);
        DosError refusal =
            change_refusal((info.st_mode & S_IWUSR) != 0, stored, DosFunction::create);
        if (refusal != DosError::none) {
            return refusal;
        }
        // A hidden or system file is only replaced by a create that names those bits.
        if (stored.value() &&
            (stored.mask & hidden_system & ~static_cast<std::uint32_t>(attribute.raw())) != 0) {
            return DosError::access_denied;
        }
        // Decided before the file is touched: emptying a file another handle has open would
        // destroy what that handle reads.
        if (state_->is_open_elsewhere({info.st_dev, info.st_ino})) {
            return DosError::sharing_violation;
        }
        flags |= O_TRUNC;
    } else {
        // A new file is made under its DOS name; O_EXCL and O_NOFOLLOW make sure no host
        // entry that DOS cannot see (a link leading out of the drive) is written through.
        host_path = join_host_path(where.host_directory, dos_name_to_host(where.last.name));
        flags |= O_EXCL | O_NOFOLLOW;
        if (where.last.leading_blank) {
            return DosError::access_denied;  // no entry is made with a blank in front
        }
    }
    DosResult<int> fd = open_regular(host_path, flags, DosFunction::create);
    if (!fd) {
        return fd.error() == DosError::file_not_found ? DosError::path_not_found : fd.error();
    }
    struct stat info {};
    ::fstat(*fd, &info);
    if (attribute.is_read_only()) {
        // Read-only from now on; this handle may still write, as in DOS.
        ::fchmod(*fd, info.st_mode & ~static_cast<mode_t>(0222));
    }
    // The stored attribute follows the new bits in the form it had; a file without one gets
    // one only for hidden or system. Everything that could refuse the create was checked
    // before the file was touched: a failure here leaves the bits the file already had.
    static_cast<void>(store_created_attribute(*fd, attribute.raw()));
    if (entry == nullptr) {
        state_->cache.note_added(
            where.host_directory,
            DirectoryEntry{
                dos_name_to_host(where.last.name), where.last.name, false, {}, std::nullopt});
    }
    OpenFile file;
    file.fd = *fd;
    file.mode = AccessMode::read_write;
    file.archive_settled = true;
    file.identity = {info.st_dev, info.st_ino};
    file.drive = drive_index(where);
    DosResult<Handle> handle = add_handle(*state_, file);
    if (!handle) {
        ::close(*fd);
    }
    return handle;
}

DosResult<std::uint16_t> HostDosFileSystem::read(Handle handle, std::span<std::uint8_t> buffer) {
    OpenFile* file = find_handle(*state_, handle);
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
    ssize_t count = 0;
    do {
        count = ::read(file->fd, wanted.data(), wanted.size());
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        return dos_error_from_host({errno, DosFunction::read, true});
    }
    return static_cast<std::uint16_t>(count);
}

DosResult<std::uint16_t> HostDosFileSystem::write(Handle handle, std::span<const std::uint8_t> bytes) {
    OpenFile* file = find_handle(*state_, handle);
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
    ssize_t count = 0;
    do {
        count = ::write(file->fd, offered.data(), offered.size());  // one host write per call
    } while (count < 0 && errno == EINTR);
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
    OpenFile* file = find_handle(*state_, handle);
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
    OpenFile* file = find_handle(*state_, handle);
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
    int status = 0;
    do {
        status = ::ftruncate(file->fd, position);
    } while (status != 0 && errno == EINTR);
    if (status != 0) {
        DosError error = dos_error_from_host({errno, DosFunction::write, true});
        return error == DosError::none ? DosError::access_denied : error;
    }
    file->written = true;
    return {};
}

DosStatus HostDosFileSystem::close(Handle handle) {
    OpenFile* file = find_handle(*state_, handle);
    if (file == nullptr) {
        return DosError::invalid_handle;
    }
    release_handle(*state_, *file);
    return {};
}

DosResult<DeviceInfo> HostDosFileSystem::device_info(Handle handle) {
    OpenFile* file = find_handle(*state_, handle);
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
    OpenFile* file = find_handle(*state_, handle);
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
