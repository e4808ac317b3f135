// Delete by pattern on host directories. The directory is found beneath the drive's root
// once, as a search finds it, and held for the run of the one deletion, so that ten thousand
// deletes do not find it again ten thousand times. Each entry the pattern names is checked at
// the moment of its delete on the entry itself, never followed (a link swapped in is refused):
// one read of its stored attribute, which decides both whether a search would return it
// (hidden and system files stay) and whether it is read-only, and one look at its kind and
// write bit, then the unlink.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/files/dos_attributes.hpp"
#include "platform/host/files/host_dos_file_system.hpp"
#include "platform/host/files/file_system_state.hpp"
#include "platform/host/host_calls.hpp"
#include "platform/host/files/listing_entries.hpp"
#include "platform/wildcard.hpp"

namespace ondrel::platform {

namespace {

using detail::FileSystemState;
using detail::ResolvedPath;

// An entry the pattern names, copied from the listing, which the deletes change.
struct Candidate {
    std::string host_name;
    std::string dos_name;
    bool is_link = false;
};

enum class Outcome : std::uint8_t {
    passed_over,  // no match a search would return: gone, hidden, system, or leading nowhere
    gone,         // a match, gone before its unlink
    deleted,
};

bool out_of_descriptors(int error_number) {
    return error_number == EMFILE || error_number == ENFILE;
}

// The plain files of the pattern's directory it names, in DOS name order; directories are
// known from the listing and left out without asking the host.
DosResult<std::vector<Candidate>> candidates_of(FileSystemState& state, const ResolvedPath& where) {
    std::vector<Candidate> candidates;
    auto take = [&](const DirectoryEntry& entry) {
        if (!entry.is_directory) {
            candidates.push_back(Candidate{entry.host_name, entry.dos_name, entry.is_link});
        }
    };
    const std::string template_form = wildcard_template(where.last.name);
    if (template_form.find('?') == std::string::npos) {
        // One name: found as a lookup finds it (a large directory is not read for a name an
        // entry spells exactly).
        DosResult<const DirectoryEntry*> entry =
            state.entry_of(where, where.last.name, DosFunction::find_first);
        if (!entry) {
            return entry.error();
        }
        if (*entry != nullptr) {
            take(**entry);
        }
        return candidates;
    }
    DosResult<const DirectoryListing*> listing = state.listing_of(where, DosFunction::find_first);
    if (!listing) {
        return listing.error();
    }
    const ListingEntries& entries = (*listing)->entries();
    (*listing)->for_each([&](std::string_view form, std::uint32_t index) {
        if (template_matches(template_form, form) && !entries.is_directory(index)) {
            candidates.push_back(Candidate{std::string(entries.host_name(index)),
                                           std::string(entries.dos_name(index)),
                                           entries.is_link(index)});
        }
    });
    return candidates;
}

// What the host says of a candidate now: its kind and write bit, and its stored attribute.
// A link is followed beneath the drive's root; any other entry is looked at as itself.
struct EntryNow {
    ObjectStat found;
    StoredRead stored;
};

// A listed link looked at now, followed beneath the drive's root: what it leads to, or why it
// is passed over (it leads outside, dangles or loops, as for a search) or refused (running out
// of descriptors is no missing file).
std::optional<DosResult<Outcome>> look_at_link(const ResolvedPath& where, const Candidate& entry,
                                               EntryNow& now) {
    const std::string relative = join_relative(where.directory.relative, entry.host_name);
    HostOpen target = where.drive->root.open(relative, O_PATH);
    if (!target.ok()) {
        if (out_of_descriptors(target.error_number)) {
            return DosResult<Outcome>(
                dos_error_from_host({target.error_number, DosFunction::remove, true}));
        }
        return DosResult<Outcome>(Outcome::passed_over);
    }
    now.found = stat_descriptor(target.fd.get());
    now.stored = read_stored_attribute_of(target.fd.get(), where.drive->root, relative);
    if (!now.found.ok()) {
        return DosResult<Outcome>(Outcome::passed_over);
    }
    return std::nullopt;
}

// One candidate deleted, passed over, or refused with its DOS code.
DosResult<Outcome> delete_candidate(const FileSystemState& state, const ResolvedPath& where,
                                    const std::string& directory_path, const Candidate& entry) {
    const int directory_fd = where.directory.fd.get();
    const char* name = entry.host_name.c_str();
    EntryNow now;
    if (entry.is_link) {
        if (std::optional<DosResult<Outcome>> settled = look_at_link(where, entry, now)) {
            return *settled;
        }
    } else {
        now.stored = state.cache.stored_attributes().read_at(directory_fd, directory_path, name);
    }
    if (now.stored.outcome == StoredAttribute::failed && now.stored.error_number == ENOENT) {
        return Outcome::passed_over;
    }
    // Whether a search for plain files returns it: by its stored bits and its name (a host
    // name beginning with "." reads as hidden); the kind of an entry that is no link is the
    // listing's, as for a search.
    HostAttributeFacts facts;
    facts.is_directory = entry.is_link && S_ISDIR(now.found.info.st_mode);
    facts.dot_name = entry.host_name.front() == '.';
    facts.stored = now.stored.value();
    if (!attribute_mask_admits(0, dos_attribute_from_host(facts))) {
        return Outcome::passed_over;
    }
    if (!entry.is_link) {
        now.found = stat_entry(directory_fd, name);
        if (!now.found.ok()) {
            return now.found.error_number == ENOENT
                       ? Outcome::gone
                       : DosResult<Outcome>(dos_error_from_host(
                             {now.found.error_number, DosFunction::remove, true}));
        }
        // An entry that became a link since the listing was read is refused, never followed.
        if (S_ISLNK(now.found.info.st_mode)) {
            return DosError::access_denied;
        }
    }
    if (S_ISDIR(now.found.info.st_mode)) {
        return DosError::access_denied;
    }
    // Read-only files are refused here; as root the kernel would delete them.
    const DosError refusal =
        change_refusal((now.found.info.st_mode & S_IWUSR) != 0, now.stored, DosFunction::remove);
    if (refusal != DosError::none) {
        return refusal;
    }
    // The entry itself goes (for a link, the link, not what it leads to).
    if (::unlinkat(directory_fd, name, 0) != 0) {
        return errno == ENOENT
                   ? Outcome::gone
                   : DosResult<Outcome>(dos_error_from_host({errno, DosFunction::remove, true}));
    }
    return Outcome::deleted;
}

}  // namespace

DosStatus HostDosFileSystem::remove_matching(const std::string& pattern) {
    DosResult<ResolvedPath> resolved = state_->resolve_pattern(pattern);
    if (!resolved) {
        return resolved.error();
    }
    const ResolvedPath& where = *resolved;
    if (where.device) {
        return DosError::access_denied;  // a device is found, but is no file to delete
    }
    DosResult<std::vector<Candidate>> candidates = candidates_of(*state_, where);
    if (!candidates) {
        return candidates.error();
    }
    const int directory_fd = where.directory.fd.get();
    const std::string directory_path = descriptor_path(directory_fd);
    bool matched = false;
    std::size_t deleted = 0;
    const Candidate* last_deleted = nullptr;
    DosStatus result;
    for (const Candidate& candidate : *candidates) {
        DosResult<Outcome> outcome = delete_candidate(*state_, where, directory_path, candidate);
        if (!outcome) {
            result = outcome.error();
            matched = true;
            break;
        }
        matched = matched || *outcome != Outcome::passed_over;
        if (*outcome == Outcome::deleted) {
            ++deleted;
            last_deleted = &candidate;
        }
    }
    // One delete keeps the listing as a lone remove does; after many, it is read again.
    const std::string key = detail::cache_key(*where.drive, where.directory.relative);
    if (deleted == 1) {
        state_->cache.note_removed(key, directory_fd, last_deleted->dos_name);
    } else if (deleted > 1) {
        state_->cache.note_many_removed(key);
    }
    if (!matched) {
        return DosError::no_more_files;
    }
    return result;
}

}  // namespace ondrel::platform
