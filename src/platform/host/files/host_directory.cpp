// Lookups and listings of a host directory. The DOS names come from the directory's listing;
// the host is asked about the entries at the moment of the call: a link is followed beneath
// the drive's root each time, so one that leads outside now is not found, whatever it did
// when the listing was read.
#include "platform/host/files/host_directory.hpp"

#include <fcntl.h>

#include <vector>

#include "platform/host/files/entry_facts.hpp"
#include "platform/host/files/parallel_runs.hpp"
#include "platform/host/host_errors.hpp"
#include "platform/wildcard.hpp"

namespace ondrel::platform {

namespace {

using dos::FoundEntry;

constexpr std::size_t entries_per_thread = 1024;
constexpr std::size_t most_description_threads = 8;

// What the host is asked about each entry for the kernel's detail.
EntryDetail host_detail(dos::EntryDetail detail) {
    switch (detail) {
        case dos::EntryDetail::name:
            return EntryDetail::none;
        case dos::EntryDetail::kinds:
            return EntryDetail::stored_attribute;
        case dos::EntryDetail::full:
            break;
    }
    return EntryDetail::full;
}

// Describes one entry of the directory (open as directory_fd, whose descriptor path is
// directory_path): from the facts read with the listing when this very call read it, as far
// as it asked for them, else by asking the host now. False when the entry is gone, or is a
// link that leads nowhere the drive can see.
bool describe_entry(const StoredAttributeReader& reader, const HostDirectory& where,
                    int directory_fd, const std::string& directory_path,
                    const DirectoryEntry& entry, EntryDetail wanted, EntryDetail fresh,
                    FindEntry& found) {
    HostEntryFacts facts;
    if (fresh != EntryDetail::none && fresh >= wanted && entry.facts) {
        facts = *entry.facts;
    } else if (entry.is_link) {
        const std::string relative = where.relative_of(entry);
        HostOpen target = where.drive().root().open(relative, O_PATH);
        if (!target.ok() ||
            !read_object_facts(target.fd.get(), where.drive().root(), relative, facts)) {
            return false;
        }
    } else if (!read_entry_facts(reader, directory_fd, directory_path, entry.host_name, wanted,
                                 facts)) {
        return false;
    } else if (wanted == EntryDetail::stored_attribute) {
        facts.is_directory = entry.is_directory;  // known from the listing
    }
    found = find_entry_from_facts(facts, entry.host_name, entry.dos_name, wanted);
    return true;
}

// The entries described by describe(i, at, at_path, found) for candidate i, the directory
// open as at (whose descriptor path is at_path); those gone meanwhile are left out, the order
// staying the candidates'. A large directory's entries are described on a few threads, each
// on its own run of entries, so the host's per-entry calls overlap; when the facts came with
// the listing, this is only a copy, done here.
template <typename Describe>
void describe_matches(const HostDirectory& where, std::size_t count, bool facts_fresh,
                      const Describe& describe, std::vector<FoundEntry>& found) {
    const std::size_t first_new = found.size();
    found.resize(first_new + count);
    FoundEntry* described = found.data() + first_new;
    std::vector<std::uint8_t> present(count, 0);
    const int directory_fd = where.fd();
    BackgroundRuns(
        count, facts_fresh ? 0 : entries_per_thread, facts_fresh ? 1 : most_description_threads,
        [&](std::size_t first, std::size_t last) {
            // A thread of its own has a descriptor of its own, so that the threads
            // do not all count references on one open file.
            UniqueFd own;
            if (!facts_fresh && last - first < count) {
                own.reset(::openat(directory_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
            }
            const int at = own.valid() ? own.get() : directory_fd;
            const std::string at_path = facts_fresh ? std::string() : descriptor_path(at);
            for (std::size_t i = first; i < last; ++i) {
                if (describe(i, at, at_path, described[i])) {
                    present[i] = 1;
                }
            }
        })
        .finish();
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (present[i] != 0) {
            described[kept] = described[i];
            ++kept;
        }
    }
    found.resize(first_new + kept);
}

// The listed entries a listing takes (by their numbers in it): a snapshot, so entries that
// vanish later are simply not there when they are used. Directories are known from the
// listing, so a search for files alone skips them without asking the host; where a link
// leads is found when it is described.
std::vector<std::uint32_t> listed_candidates(const DirectoryListing& listing,
                                             std::string_view template_form, bool matches_all,
                                             bool with_directories) {
    const ListingEntries& entries = listing.entries();
    std::vector<std::uint32_t> candidates;
    candidates.reserve(entries.size());
    if (matches_all) {
        listing.for_each_number([&](std::uint32_t index) {
            if (with_directories || !entries.is_directory(index)) {
                candidates.push_back(index);
            }
        });
    } else {
        listing.for_each([&](std::string_view form, std::uint32_t index) {
            if (template_matches(template_form, form) &&
                (with_directories || !entries.is_directory(index))) {
                candidates.push_back(index);
            }
        });
    }
    return candidates;
}

}  // namespace

DosResult<const DirectoryEntry*> HostDirectory::entry_of(std::string_view dos_name,
                                                         DosFunction function) {
    int error_number = 0;
    const DirectoryEntry* entry =
        drive_.cache().find_entry(relative_, fd_.get(), dos_name, error_number);
    if (error_number != 0) {
        return dos_error_from_host({error_number, function, false});
    }
    return entry;
}

DosResult<std::optional<FoundEntry>> HostDirectory::look_up(std::string_view dos_name,
                                                            dos::EntryDetail detail,
                                                            DosFunction function) {
    DosResult<const DirectoryEntry*> entry = entry_of(dos_name, function);
    if (!entry) {
        return entry.error();
    }
    if (*entry == nullptr) {
        return std::optional<FoundEntry>();
    }
    const DirectoryEntry& one = **entry;
    if (detail == dos::EntryDetail::name) {
        return std::optional<FoundEntry>(
            FoundEntry(one.dos_name, DosAttribute(one.is_directory ? DosAttribute::directory : 0)));
    }
    FindEntry described;
    if (!describe_entry(drive_.cache().stored_attributes(), *this, fd_.get(),
                        descriptor_path(fd_.get()), one, host_detail(detail), EntryDetail::none,
                        described)) {
        return std::optional<FoundEntry>();
    }
    return std::optional<FoundEntry>(FoundEntry(described));
}

DosStatus HostDirectory::list(std::string_view template_form, bool with_directories,
                              dos::EntryDetail detail, std::vector<FoundEntry>& found) {
    // A search that matches every name ("*.*") describes every entry: a directory read now
    // has them described on other threads while their DOS names are worked out.
    const bool matches_all = template_form.find_first_not_of('?') == std::string_view::npos;
    const EntryDetail wanted = host_detail(detail);
    int error_number = 0;
    const DirectoryListing* listing = drive_.cache().listing(
        relative_, fd_.get(), error_number, matches_all ? wanted : EntryDetail::none);
    if (listing == nullptr) {
        return dos_error_from_host({error_number, DosFunction::find_first, false});
    }
    const std::vector<std::uint32_t> candidates =
        listed_candidates(*listing, template_form, matches_all, with_directories);
    const EntryDetail fresh = listing->fresh_detail();
    const bool facts_fresh = fresh != EntryDetail::none && fresh >= wanted;
    const ListingEntries& entries = listing->entries();
    const StoredAttributeReader& reader = drive_.cache().stored_attributes();
    describe_matches(
        *this, candidates.size(), facts_fresh,
        [&](std::size_t i, int at, const std::string& at_path, FoundEntry& described) {
            const std::uint32_t index = candidates[i];
            if (i + ListingEntries::look_ahead < candidates.size()) {
                entries.prefetch(candidates[i + ListingEntries::look_ahead]);
            }
            HostEntryFacts facts;
            if (facts_fresh && entries.facts_of(index, facts)) {
                described = found_entry_from_facts(facts, entries.dot_name(index),
                                                   entries.dos_name(index), wanted);
                return true;
            }
            FindEntry entry;
            if (!describe_entry(reader, *this, at, at_path, entries.entry(index), wanted, fresh,
                                entry)) {
                return false;
            }
            described = FoundEntry(entry);
            return true;
        },
        found);
    return {};
}

std::optional<FoundEntry> HostDirectory::describe_self(dos::EntryDetail detail) {
    HostEntryFacts facts;
    if (!read_object_facts(fd_.get(), drive_.root(), relative(), facts)) {
        return std::nullopt;
    }
    return found_entry_from_facts(facts, false, {}, host_detail(detail));
}

dos::EntryKind entry_kind(mode_t mode) {
    if (S_ISREG(mode)) {
        return dos::EntryKind::file;
    }
    return S_ISDIR(mode) ? dos::EntryKind::directory : dos::EntryKind::other;
}

void set_attribute_now(dos::EntryNow& now, const struct stat& info, bool is_directory,
                       std::string_view host_name, const StoredRead& stored, DosFunction function) {
    HostAttributeFacts facts;
    facts.is_directory = is_directory;
    facts.owner_writable = (info.st_mode & S_IWUSR) != 0;
    facts.dot_name = !host_name.empty() && host_name.front() == '.';
    facts.stored = stored.value();
    now.attribute = dos_attribute_from_host(facts);
    now.attribute_error = stored.outcome == StoredAttribute::failed
                              ? dos_error_from_host({stored.error_number, function, true})
                              : DosError::none;
}

DosResult<HostEntryNow> HostDirectory::entry_now(const DirectoryEntry& entry,
                                                 DosFunction function) const {
    HostEntryNow found;
    ObjectStat seen;
    StoredRead stored;
    if (entry.is_link) {
        const std::string relative = relative_of(entry);
        HostOpen target = drive_.root().open(relative, O_PATH);
        if (!target.ok()) {
            return dos_error_from_host({target.error_number, function, true});
        }
        seen = stat_descriptor(target.fd.get());
        stored = read_stored_attribute_of(target.fd.get(), drive_.root(), relative);
    } else {
        seen = stat_entry(fd_.get(), entry.host_name.c_str());
        // An entry that became a link since the listing was read is refused, never followed.
        if (seen.ok() && S_ISLNK(seen.info.st_mode)) {
            return DosError::access_denied;
        }
        stored = drive_.cache().stored_attributes().read_at(fd_.get(), descriptor_path(fd_.get()),
                                                            entry.host_name.c_str());
    }
    if (!seen.ok()) {
        return dos_error_from_host({seen.error_number, function, true});
    }
    found.info = seen.info;
    found.now.kind = entry_kind(seen.info.st_mode);
    found.now.identity = {static_cast<std::uint64_t>(seen.info.st_dev),
                          static_cast<std::uint64_t>(seen.info.st_ino)};
    set_attribute_now(found.now, seen.info, S_ISDIR(seen.info.st_mode), entry.host_name, stored,
                      function);
    return found;
}

}  // namespace ondrel::platform
