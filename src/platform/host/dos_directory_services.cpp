// The DOS directory services on host directories: find first/next, delete, rename, change
// and get the current directory, the current drive, free space, attributes, and the host
// directory a child process starts in.
#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iterator>
#include <vector>

#include "platform/host/dos_attributes.hpp"
#include "platform/host/dos_file_system.hpp"
#include "platform/host/dos_file_system_state.hpp"
#include "platform/host/parallel_runs.hpp"
#include "platform/wildcard.hpp"

namespace ondrel::platform {

namespace {

using detail::Drive;
using detail::FileSystemState;
using detail::ResolvedPath;

constexpr std::size_t entries_per_thread = 1024;
constexpr std::size_t most_description_threads = 8;

// DOS time stamps: 1980-01-01 00:00:00 to 2107-12-31 23:59:58, seconds in steps of two.
void pack_dos_time_uncached(std::time_t host_time, std::uint16_t& time, std::uint16_t& date);

// Files of one directory often share their stamp; the last one converted is kept.
void pack_dos_time(std::time_t host_time, std::uint16_t& time, std::uint16_t& date) {
    thread_local std::time_t last_time = -1;
    thread_local std::uint16_t last_packed_time = 0;
    thread_local std::uint16_t last_packed_date = 0;
    if (host_time != last_time) {
        pack_dos_time_uncached(host_time, last_packed_time, last_packed_date);
        last_time = host_time;
    }
    time = last_packed_time;
    date = last_packed_date;
}

void pack_dos_time_uncached(std::time_t host_time, std::uint16_t& time, std::uint16_t& date) {
    std::tm local{};
    if (::localtime_r(&host_time, &local) == nullptr) {
        time = 0;
        date = (1 << 5) | 1;
        return;
    }
    int year = local.tm_year + 1900;
    if (year < 1980) {
        time = 0;
        date = (1 << 5) | 1;
        return;
    }
    if (year > 2107) {
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
    time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) |
                                      local.tm_mday);
}

// The find entry of a host file or directory; false when it is gone.
bool describe(const std::string& host_path, std::string_view host_name, std::string dos_name,
              FindEntry& entry) {
    struct stat info {};
    if (::stat(host_path.c_str(), &info) != 0) {
        return false;
    }
    HostAttributeFacts facts;
    facts.is_directory = S_ISDIR(info.st_mode);
    facts.owner_writable = (info.st_mode & S_IWUSR) != 0;
    facts.dot_name = !host_name.empty() && host_name.front() == '.';
    facts.stored = read_stored_attribute(host_path).value();
    entry.name = std::move(dos_name);
    entry.attribute = dos_attribute_from_host(facts);
    // DOS sizes are 32 bits; bigger host files show the largest size DOS can hold.
    entry.size = facts.is_directory            ? 0
                 : info.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFU
                                               : static_cast<std::uint32_t>(info.st_size);
    pack_dos_time(info.st_mtime, entry.time, entry.date);
    return true;
}

// The find entry of an entry from what the host said about it.
void entry_from_facts(const HostEntryFacts& host, const std::string& host_name,
                      std::string dos_name, FindEntry& entry) {
    HostAttributeFacts facts;
    facts.is_directory = host.is_directory;
    facts.owner_writable = host.owner_writable;
    facts.dot_name = !host_name.empty() && host_name.front() == '.';
    facts.stored = host.stored;
    entry.name = std::move(dos_name);
    entry.attribute = dos_attribute_from_host(facts);
    // DOS sizes are 32 bits; bigger host files show the largest size DOS can hold.
    entry.size = facts.is_directory          ? 0
                 : host.size > 0xFFFFFFFFULL ? 0xFFFFFFFFU
                                             : static_cast<std::uint32_t>(host.size);
    pack_dos_time(static_cast<std::time_t>(host.modified), entry.time, entry.date);
}

// The find entry of a listing of names: the attribute from the entry's kind, host name and
// stored attribute; no read-only bit, size or time.
void name_entry_from_stored(const DirectoryEntry& entry, std::optional<std::uint32_t> stored,
                            FindEntry& found) {
    HostAttributeFacts facts;
    facts.is_directory = entry.is_directory;
    facts.dot_name = !entry.host_name.empty() && entry.host_name.front() == '.';
    facts.stored = stored;
    found.name = entry.dos_name;
    found.attribute = DosAttribute(
        static_cast<std::uint8_t>(dos_attribute_from_host(facts).raw() & ~DosAttribute::read_only));
}

// Describes candidates[first, last) into described/present: from the facts read with the
// listing when this very call read it (as far as it asked for them), else by asking the host
// now (relative to the open directory for entries that are no links). For a listing of names
// only the stored attribute is asked for.
void describe_range(const StoredAttributeReader& reader, int directory_fd,
                    const std::string& directory, EntryDetail wanted, EntryDetail fresh,
                    const std::vector<const DirectoryEntry*>& candidates,
                    std::vector<FindEntry>& described, std::vector<std::uint8_t>& present,
                    std::size_t first, std::size_t last) {
    const bool use_fresh = fresh != EntryDetail::none && fresh >= wanted;
    for (std::size_t i = first; i < last; ++i) {
        const DirectoryEntry& entry = *candidates[i];
        bool found = true;
        HostEntryFacts facts;
        if (wanted == EntryDetail::stored_attribute) {
            std::optional<std::uint32_t> stored;
            if (use_fresh && entry.facts) {
                stored = entry.facts->stored;
            } else if (directory_fd >= 0 && entry.link_target.empty()) {
                found = reader.read_host_entry_stored(directory_fd, directory,
                                                      entry.host_name.c_str(), stored);
            } else {
                found = read_host_path_stored(entry_host_path(directory, entry), stored);
            }
            if (found) {
                name_entry_from_stored(entry, stored, described[i]);
            }
        } else if (use_fresh && entry.facts) {
            entry_from_facts(*entry.facts, entry.host_name, entry.dos_name, described[i]);
        } else if (directory_fd >= 0 && entry.link_target.empty()) {
            found = reader.read_host_entry_facts(directory_fd, directory, entry.host_name.c_str(),
                                                 facts);
            if (found) {
                entry_from_facts(facts, entry.host_name, entry.dos_name, described[i]);
            }
        } else {
            found = describe(entry_host_path(directory, entry), entry.host_name, entry.dos_name,
                             described[i]);
        }
        present[i] = found ? 1 : 0;
    }
}

FindEntry device_entry(std::string_view name) {
    FindEntry entry;
    entry.name = std::string(name.substr(0, name.find('.')));
    entry.attribute = DosAttribute(DosAttribute::device);
    pack_dos_time(std::time(nullptr), entry.time, entry.date);
    return entry;
}

// The drive letter a path names (before anything is resolved).
char path_drive_letter(const FileSystemState& state, const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        return static_cast<char>(dos_upper(static_cast<std::uint8_t>(path[0])));
    }
    return state.current_drive;
}

bool starts_with(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
    if (prefix.size() > path.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (path[i] != prefix[i]) {
            return false;
        }
    }
    return true;
}

Drive* drive_by_number(FileSystemState& state, std::uint8_t drive) {
    if (drive == 0) {
        return state.drive(state.current_drive);
    }
    if (drive > 26) {
        return nullptr;
    }
    return state.drive(static_cast<char>('A' + drive - 1));
}

// Copies a file to a new name on another host file system (the same DOS drive can span two
// when a directory inside it is a mount point), then removes the original. The original goes
// only once the copy is complete and closed; a failed copy is removed again.
int copy_then_unlink(const std::string& from, const std::string& to) {
    int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (source < 0) {
        return errno;
    }
    struct stat info {};
    if (::fstat(source, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(source);
        return EXDEV;
    }
    int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        info.st_mode & 07777);
    if (target < 0) {
        int error_number = errno;
        ::close(source);
        return error_number;
    }
    int error_number = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t count = ::read(source, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            error_number = count < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < count && error_number == 0;) {
            ssize_t written = ::write(target, buffer.data() + done, count - done);
            if (written < 0 && errno != EINTR) {
                error_number = errno;
            } else if (written > 0) {
                done += written;
            }
        }
        if (error_number != 0) {
            break;
        }
    }
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ::futimens(target, times);
    copy_stored_attribute(from, to);
    if (::fsync(target) != 0 && error_number == 0) {
        error_number = errno;
    }
    if (::close(target) != 0 && error_number == 0) {
        error_number = errno;
    }
    ::close(source);
    if (error_number == 0 && ::unlink(from.c_str()) != 0) {
        error_number = errno;
    }
    if (error_number != 0) {
        ::unlink(to.c_str());
    }
    return error_number;
}

// Moves a host entry to a name that must not exist, never replacing anything.
int rename_no_replace(const std::string& from, const std::string& to, bool is_directory) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno == EXDEV) {
        // One DOS drive, two host file systems: DOS programs never expect "not same device"
        // here. A file is copied; a directory cannot move and is refused.
        return is_directory ? EACCES : copy_then_unlink(from, to);
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // The file system cannot rename without replacing: a file is linked under the new name
    // (which fails if it exists) and then unlinked; a directory is checked first.
    if (!is_directory) {
        if (::link(from.c_str(), to.c_str()) != 0) {
            return errno;
        }
        if (::unlink(from.c_str()) != 0) {
            int error_number = errno;
            ::unlink(to.c_str());
            return error_number;
        }
        return 0;
    }
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) {
        return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

DosResult<FindEntry> find_first_in(FileSystemState& file_system, const std::string& pattern,
                                   std::uint8_t attribute_mask, EntryDetail detail,
                                   FindState& state);

}  // namespace

DosResult<FindEntry> HostDosFileSystem::find_first(const std::string& pattern,
                                               std::uint8_t attribute_mask, FindState& state) {
    return find_first_in(*state_, pattern, attribute_mask, EntryDetail::full, state);
}

DosResult<FindEntry> HostDosFileSystem::find_first_names(const std::string& pattern,
                                                     std::uint8_t attribute_mask,
                                                     FindState& state) {
    return find_first_in(*state_, pattern, attribute_mask, EntryDetail::stored_attribute, state);
}

namespace {

// Find first, describing each match as far as detail says.
DosResult<FindEntry> find_first_in(FileSystemState& file_system, const std::string& pattern,
                                   std::uint8_t attribute_mask, EntryDetail detail,
                                   FindState& state) {
    state = FindState{};
    DosResult<ResolvedPath> resolved = file_system.resolve(pattern, DosFunction::find_first);
    if (!resolved) {
        return resolved.error();
    }
    ResolvedPath& where = *resolved;
    if (!where.has_last) {
        return DosError::no_more_files;  // the directory itself ("C:\") matches nothing
    }
    if (where.last.status == ComponentStatus::invalid) {
        return DosError::path_not_found;  // a malformed pattern
    }
    if (where.device) {
        state.matches.push_back(device_entry(where.last.name));
        state.next = 1;
        return state.matches.front();
    }
    // The drives have no volume label.
    if (mask_wants_only_volume_label(attribute_mask)) {
        return DosError::no_more_files;
    }
    // A search that matches every name ("*.*") describes every entry: a directory read now
    // has them described on other threads while their DOS names are worked out.
    std::string template_form = wildcard_template(where.last.name);
    const bool matches_all = template_form.find_first_not_of('?') == std::string::npos;
    int error_number = 0;
    const DirectoryListing* listing =
        file_system.cache.listing(where.host_directory, where.drive->root, error_number,
                                  matches_all ? detail : EntryDetail::none);
    if (listing == nullptr) {
        return dos_error_from_host({error_number, DosFunction::find_first, false});
    }
    const EntryDetail fresh = listing->fresh_detail();
    const bool facts_fresh = fresh != EntryDetail::none && fresh >= detail;
    // "." and ".." exist in subdirectories only, and come first.
    if (!where.directories.empty() && (attribute_mask & DosAttribute::directory) != 0) {
        std::vector<std::string> parent(where.directories.begin(), where.directories.end() - 1);
        DosResult<std::string> parent_host =
            file_system.host_directory_of(*where.drive, parent, DosFunction::find_first);
        const std::pair<std::string, std::string> dots[] = {
            {".", where.host_directory},
            {"..", parent_host ? *parent_host : where.drive->root},
        };
        for (const auto& [name, host] : dots) {
            FindEntry entry;
            if (template_matches(template_form, dos_directory_form(name)) &&
                describe(host, "", name, entry)) {
                entry.attribute = DosAttribute(static_cast<std::uint8_t>(
                    entry.attribute.raw() & ~(DosAttribute::hidden | DosAttribute::system)));
                state.matches.push_back(std::move(entry));
            }
        }
    }
    const int directory_fd = file_system.cache.directory_fd(where.host_directory);
    // A snapshot: entries that vanish later are simply not there when they are used.
    std::vector<const DirectoryEntry*> candidates;
    listing->for_each([&](std::string_view form, const DirectoryEntry& directory_entry) {
        // Directories are known from the listing, so a search for files alone skips them
        // without asking the host.
        if (template_matches(template_form, form) &&
            (!directory_entry.is_directory || (attribute_mask & DosAttribute::directory) != 0)) {
            candidates.push_back(&directory_entry);
        }
    });
    std::vector<FindEntry> described(candidates.size());
    std::vector<std::uint8_t> present(candidates.size(), 0);
    // The entries of a large directory are described on a few threads, each on its own run
    // of entries, so the host's per-entry calls overlap; the order stays the listing's.
    // When the facts came with the listing, this is only a copy, done here.
    BackgroundRuns(candidates.size(), facts_fresh ? 0 : entries_per_thread,
                   facts_fresh ? 1 : most_description_threads,
                   [&](std::size_t first, std::size_t last) {
                       int own = !facts_fresh && last - first < candidates.size()
                                     ? reopen_directory(where.host_directory, directory_fd)
                                     : -1;
                       describe_range(file_system.cache.stored_attributes(),
                                      own >= 0 ? own : directory_fd, where.host_directory, detail,
                                      fresh, candidates, described, present, first, last);
                       if (own >= 0) {
                           ::close(own);
                       }
                   })
        .finish();
    // The matches stay where they were described, behind "." and ".." when they came.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (present[i] != 0 && attribute_mask_admits(attribute_mask, described[i].attribute)) {
            if (kept != i) {
                described[kept] = std::move(described[i]);
            }
            ++kept;
        }
    }
    described.resize(kept);
    if (state.matches.empty()) {
        state.matches = std::move(described);
    } else {
        state.matches.insert(state.matches.end(), std::make_move_iterator(described.begin()),
                             std::make_move_iterator(described.end()));
    }
    if (state.matches.empty()) {
        return DosError::no_more_files;
    }
    state.next = 1;
    return state.matches.front();
}

}  // namespace

DosResult<FindEntry> HostDosFileSystem::find_next(FindState& state) {
    if (state.next >= state.matches.size()) {
        return DosError::no_more_files;
    }
    return state.matches[state.next++];
}

DosStatus HostDosFileSystem::remove(const std::string& path) {
    DosResult<ResolvedPath> resolved = state_->resolve(path, DosFunction::remove);
    if (!resolved) {
        return resolved.error();
    }
    ResolvedPath& where = *resolved;
    if (!where.has_last || where.last.status == ComponentStatus::wildcard) {
        return DosError::path_not_found;  // wildcard delete exists only through FCBs
    }
    if (where.last.status == ComponentStatus::invalid) {
        return DosError::file_not_found;
    }
    if (where.device) {
        return DosError::access_denied;
    }
    DosResult<const DirectoryListing*> listing = state_->listing_of(where, DosFunction::remove);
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
    // Entries that are no links are looked up relative to the directory this call found.
    const int directory_fd = state_->cache.directory_fd(where.host_directory);
    const bool relative = directory_fd >= 0 && entry->link_target.empty();
    struct stat info {};
    if ((relative ? ::fstatat(directory_fd, entry->host_name.c_str(), &info, AT_SYMLINK_NOFOLLOW)
                  : ::stat(entry_host_path(where.host_directory, *entry).c_str(), &info)) != 0) {
        return dos_error_from_host({errno, DosFunction::remove, true});
    }
    // An entry that became a link or a directory since the listing was read is refused,
    // never followed.
    if (relative && (S_ISLNK(info.st_mode) || S_ISDIR(info.st_mode))) {
        return DosError::access_denied;
    }
    // Read-only files are refused here; as root the kernel would delete them.
    const StoredRead stored =
        relative ? state_->cache.stored_attributes().read_at(directory_fd, where.host_directory,
                                                             entry->host_name.c_str())
                 : read_stored_attribute(entry_host_path(where.host_directory, *entry));
    DosError refusal = change_refusal((info.st_mode & S_IWUSR) != 0, stored, DosFunction::remove);
    if (refusal != DosError::none) {
        return refusal;
    }
    // The entry itself goes (for a link, the link, not what it points to).
    int unlinked = relative
                       ? ::unlinkat(directory_fd, entry->host_name.c_str(), 0)
                       : ::unlink(join_host_path(where.host_directory, entry->host_name).c_str());
    if (unlinked != 0) {
        return dos_error_from_host({errno, DosFunction::remove, true});
    }
    std::string dos_name = entry->dos_name;
    state_->cache.note_removed(where.host_directory, dos_name);
    return {};
}

DosStatus HostDosFileSystem::rename(const std::string& old_path, const std::string& new_path) {
    detail::Drive* old_drive = state_->drive(path_drive_letter(*state_, old_path));
    detail::Drive* new_drive = state_->drive(path_drive_letter(*state_, new_path));
    if (old_drive == nullptr || new_drive == nullptr) {
        return DosError::invalid_drive;
    }
    if (old_drive != new_drive) {
        return DosError::not_same_device;
    }
    DosResult<ResolvedPath> from = state_->resolve(old_path, DosFunction::rename);
    if (!from) {
        return from.error();
    }
    DosResult<ResolvedPath> to = state_->resolve(new_path, DosFunction::rename);
    if (!to) {
        return to.error();
    }
    for (const ResolvedPath* side : {&*from, &*to}) {
        if (!side->has_last || side->last.status == ComponentStatus::wildcard) {
            return DosError::path_not_found;
        }
        if (side->last.status == ComponentStatus::invalid) {
            return DosError::file_not_found;
        }
        if (side->device) {
            return DosError::access_denied;
        }
    }
    DosResult<const DirectoryListing*> from_listing =
        state_->listing_of(*from, DosFunction::rename);
    if (!from_listing) {
        return from_listing.error();
    }
    const DirectoryEntry* found = (*from_listing)->find(from->last.name);
    if (found == nullptr) {
        return DosError::file_not_found;
    }
    DirectoryEntry source = *found;
    DosResult<const DirectoryListing*> to_listing = state_->listing_of(*to, DosFunction::rename);
    if (!to_listing) {
        return to_listing.error();
    }
    // DOS never replaces an existing entry; and no entry is made with a blank in front.
    if ((*to_listing)->find(to->last.name) != nullptr || to->last.leading_blank) {
        return DosError::access_denied;
    }
    if (!source.is_directory) {
        // A read-only file keeps its name, as it is kept from being deleted.
        DosError refusal = host_file_change_refusal(entry_host_path(from->host_directory, source),
                                                    DosFunction::rename);
        if (refusal != DosError::none) {
            return refusal;
        }
    } else {
        // A directory may take a new name within its parent, but not move.
        if (to->directories != from->directories) {
            return DosError::access_denied;
        }
        std::vector<std::string> renamed = from->directories;
        renamed.push_back(source.dos_name);
        for (const auto& [letter, drive] : state_->drives) {
            if (&drive == from->drive && starts_with(drive.current, renamed)) {
                return DosError::remove_current_directory;
            }
        }
    }
    std::string host_from = join_host_path(from->host_directory, source.host_name);
    std::string new_host_name = dos_name_to_host(to->last.name);
    std::string host_to = join_host_path(to->host_directory, new_host_name);
    int error_number = rename_no_replace(host_from, host_to, source.is_directory);
    if (error_number != 0) {
        return dos_error_from_host({error_number, DosFunction::rename, true});
    }
    state_->cache.note_removed(from->host_directory, source.dos_name);
    if (source.link_target.empty()) {
        state_->cache.note_added(
            to->host_directory,
            DirectoryEntry{new_host_name, to->last.name, source.is_directory, {}, std::nullopt});
    } else {
        // A moved link may point somewhere else now: read its directory again.
        state_->cache.forget(to->host_directory);
    }
    return {};
}

DosStatus HostDosFileSystem::change_directory(const std::string& path) {
    DosResult<ResolvedPath> resolved = state_->resolve(path, DosFunction::change_directory);
    if (!resolved) {
        return resolved.error();
    }
    ResolvedPath& where = *resolved;
    std::vector<std::string> directories = where.directories;
    if (where.has_last) {
        if (where.last.status != ComponentStatus::name || where.device) {
            return DosError::path_not_found;
        }
        DosResult<const DirectoryListing*> listing =
            state_->listing_of(where, DosFunction::change_directory);
        if (!listing) {
            return listing.error();
        }
        const DirectoryEntry* entry = (*listing)->find(where.last.name);
        if (entry == nullptr || !entry->is_directory) {
            return DosError::path_not_found;
        }
        directories.push_back(entry->dos_name);
    }
    // DOS keeps at most 63 characters after "X:\".
    std::size_t length = 0;
    for (const std::string& name : directories) {
        length += name.size() + (length == 0 ? 0 : 1);
    }
    if (length > 63) {
        return DosError::path_not_found;
    }
    where.drive->current = std::move(directories);
    return {};
}

DosResult<std::string> HostDosFileSystem::current_directory(std::uint8_t drive) const {
    const Drive* found = drive_by_number(*state_, drive);
    if (found == nullptr) {
        return DosError::invalid_drive;
    }
    std::string text;
    for (const std::string& name : found->current) {
        if (!text.empty()) {
            text.push_back('\\');
        }
        text += name;
    }
    return text;
}

std::uint8_t HostDosFileSystem::current_drive() const {
    return static_cast<std::uint8_t>(state_->current_drive - 'A');
}

DosResult<DiskFree> HostDosFileSystem::free_space(std::uint8_t drive) const {
    const Drive* found = drive_by_number(*state_, drive);
    if (found == nullptr) {
        return DosError::invalid_drive;
    }
    struct statvfs info {};
    if (::statvfs(found->root.c_str(), &info) != 0) {
        return dos_error_from_host({errno, DosFunction::free_space, true});
    }
    // 512-byte sectors; the smallest cluster (up to 64 sectors, 32 KiB) that lets the disk
    // fit in 65,535 clusters, and no more than 65,535 clusters even then, as later DOS
    // versions report big disks (just under 2 GiB).
    const unsigned long long unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    const unsigned long long total_bytes = static_cast<unsigned long long>(info.f_blocks) * unit;
    const unsigned long long free_bytes = static_cast<unsigned long long>(info.f_bavail) * unit;
    DiskFree result;
    result.bytes_per_sector = 512;
    unsigned long long sectors_per_cluster = 1;
    while (sectors_per_cluster < 64 && total_bytes / (512 * sectors_per_cluster) > 0xFFFF) {
        sectors_per_cluster *= 2;
    }
    const unsigned long long cluster = 512 * sectors_per_cluster;
    result.sectors_per_cluster = static_cast<std::uint16_t>(sectors_per_cluster);
    result.total_clusters = static_cast<std::uint16_t>(std::min(total_bytes / cluster, 0xFFFFULL));
    result.free_clusters = static_cast<std::uint16_t>(std::min(
        {free_bytes / cluster, 0xFFFFULL, static_cast<unsigned long long>(result.total_clusters)}));
    return result;
}

DosResult<DosAttribute> HostDosFileSystem::get_attribute(const std::string& path) {
    DosResult<ResolvedPath> resolved = state_->resolve_file(path, DosFunction::attributes);
    if (!resolved) {
        return resolved.error();
    }
    ResolvedPath& where = *resolved;
    if (where.device) {
        return DosAttribute(DosAttribute::device);
    }
    DosResult<const DirectoryListing*> listing = state_->listing_of(where, DosFunction::attributes);
    if (!listing) {
        return listing.error();
    }
    const DirectoryEntry* entry = (*listing)->find(where.last.name);
    FindEntry described;
    if (entry == nullptr || !describe(entry_host_path(where.host_directory, *entry),
                                      entry->host_name, entry->dos_name, described)) {
        return DosError::file_not_found;
    }
    return described.attribute;
}

std::string HostDosFileSystem::current_host_directory() const {
    Drive* drive = state_->drive(state_->current_drive);
    if (drive == nullptr) {
        return ".";
    }
    DosResult<std::string> host =
        state_->host_directory_of(*drive, drive->current, DosFunction::change_directory);
    // A current directory removed on the host: the child starts at the drive's root.
    return host ? *host : drive->root;
}

}  // namespace ondrel::platform
