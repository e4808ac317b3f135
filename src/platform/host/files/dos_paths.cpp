// DOS paths on the drives: a path taken apart as DOS reads it ("\" and "/" both separate, "."
// and ".." are worked out on the DOS names, so nothing climbs above a root), and each of its
// directories found by DOS name and opened beneath the drive's root at the moment of use.
#include <fcntl.h>

#include "platform/host/files/file_system_state.hpp"

namespace ondrel::platform::detail {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_drive_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The components of a path after its drive, empty ones (runs of separators) left out.
std::vector<std::string_view> path_components(std::string_view rest) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || is_separator(rest[i])) {
            if (i > start) {
                components.push_back(rest.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return components;
}

// Takes the components into result's directories and last component. "." and ".." are
// resolved on the DOS path itself, so ".." can never climb above the drive's root: there it
// is "path not found", as in DOS.
DosStatus take_components(const std::vector<std::string_view>& components, bool ends_at_directory,
                          ResolvedPath& result) {
    for (std::size_t i = 0; i < components.size(); ++i) {
        std::string_view component = components[i];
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
        if (i + 1 == components.size() && !ends_at_directory) {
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
    return {};
}

}  // namespace

std::string cache_key(const Drive& drive, const std::string& relative) {
    std::string key(1, drive.letter);
    key.push_back(':');
    key += relative;
    return key;
}

std::string ResolvedPath::relative_of(const DirectoryEntry& entry) const {
    return join_relative(directory.relative, entry.host_name);
}

Drive* FileSystemState::drive(char letter) {
    auto it = drives.find(letter);
    return it == drives.end() ? nullptr : &it->second;
}

bool FileSystemState::is_open_elsewhere(const FileIdentity& identity) const {
    auto it = open_count.find(identity);
    return it != open_count.end() && it->second > 0;
}

DosResult<OpenDirectory> FileSystemState::open_directory(
    Drive& drive, const std::vector<std::string>& directories, DosFunction function) {
    OpenDirectory at;
    HostOpen opened = drive.root.open("", O_PATH | O_DIRECTORY);
    for (std::size_t level = 0;; ++level) {
        if (!opened.ok()) {
            // A directory that is gone, or a link to one that leads outside the drive, is a
            // missing path; running out of descriptors stays what it is.
            return dos_error_from_host({opened.error_number, function, false});
        }
        at.fd = std::move(opened.fd);
        if (level == directories.size()) {
            return at;
        }
        int error_number = 0;
        const DirectoryEntry* entry = cache.find_entry(cache_key(drive, at.relative), at.fd.get(),
                                                       directories[level], error_number);
        if (error_number != 0) {
            return dos_error_from_host({error_number, function, false});
        }
        if (entry == nullptr || (!entry->is_link && !entry->is_directory)) {
            return DosError::path_not_found;
        }
        at.relative = join_relative(at.relative, entry->host_name);
        opened = drive.root.open(at.relative, O_PATH | O_DIRECTORY);
        if (!opened.ok() && opened.error_number == ENOTDIR) {
            return DosError::path_not_found;
        }
    }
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

DosResult<ResolvedPath> FileSystemState::resolve_pattern(const std::string& pattern) {
    DosResult<ResolvedPath> resolved = resolve(pattern, DosFunction::find_first);
    if (resolved && !resolved->has_last) {
        return DosError::no_more_files;
    }
    if (resolved && resolved->last.status == ComponentStatus::invalid) {
        return DosError::path_not_found;
    }
    return resolved;
}

DosResult<ResolvedPath> FileSystemState::resolve(const std::string& path, DosFunction function) {
    ResolvedPath result;
    std::string_view rest = path;
    char letter = current_drive;
    if (rest.size() >= 2 && rest[1] == ':' && is_drive_letter(rest[0])) {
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
    const bool absolute = !rest.empty() && is_separator(rest.front());
    const bool ends_at_directory = rest.empty() || is_separator(rest.back());
    if (!absolute) {
        result.directories = result.drive->current;
    }
    if (DosStatus taken = take_components(path_components(rest), ends_at_directory, result);
        !taken) {
        return taken.error();
    }
    DosResult<OpenDirectory> directory =
        open_directory(*result.drive, result.directories, function);
    if (!directory) {
        return directory.error();
    }
    result.directory = std::move(*directory);
    // Device names are recognised in every existing directory before the host is asked.
    if (result.has_last && result.last.status == ComponentStatus::name) {
        result.device = dos_device_from_name(result.last.name);
    }
    return result;
}

DosResult<const DirectoryListing*> FileSystemState::listing_of(const ResolvedPath& path,
                                                               DosFunction function,
                                                               EntryDetail describe) {
    int error_number = 0;
    const DirectoryListing* listing =
        cache.listing(cache_key(*path.drive, path.directory.relative), path.directory.fd.get(),
                      error_number, describe);
    if (listing == nullptr) {
        return dos_error_from_host({error_number, function, false});
    }
    return listing;
}

DosResult<const DirectoryEntry*> FileSystemState::entry_of(const ResolvedPath& path,
                                                           const std::string& dos_name,
                                                           DosFunction function) {
    int error_number = 0;
    const DirectoryEntry* entry = cache.find_entry(cache_key(*path.drive, path.directory.relative),
                                                   path.directory.fd.get(), dos_name, error_number);
    if (error_number != 0) {
        return dos_error_from_host({error_number, function, false});
    }
    return entry;
}

}  // namespace ondrel::platform::detail
