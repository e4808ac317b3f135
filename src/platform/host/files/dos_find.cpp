// DOS find first/next and the attribute query on host directories. A search takes the DOS
// names from the directory's listing and asks the host about the matches at the moment of
// the search: a link is followed beneath the drive's root each time, so one that leads
// outside now is not found, whatever it did when the listing was read.
#include <fcntl.h>

#include <iterator>
#include <vector>

#include "platform/host/files/host_dos_file_system.hpp"
#include "platform/host/files/file_system_state.hpp"
#include "platform/host/files/entry_facts.hpp"
#include "platform/host/files/parallel_runs.hpp"
#include "platform/wildcard.hpp"

namespace ondrel::platform {

namespace {

using detail::FileSystemState;
using detail::ResolvedPath;

constexpr std::size_t entries_per_thread = 1024;
constexpr std::size_t most_description_threads = 8;

// Describes one entry of the resolved directory (open as directory_fd, whose descriptor path
// is directory_path): from the facts read with the listing when this very call read it, as
// far as it asked for them, else by asking the host now. False when the entry is gone, or is
// a link that leads nowhere the drive can see.
bool describe_entry(const StoredAttributeReader& reader, const ResolvedPath& where,
                    int directory_fd, const std::string& directory_path,
                    const DirectoryEntry& entry, EntryDetail wanted, EntryDetail fresh,
                    FindEntry& found) {
    HostEntryFacts facts;
    if (fresh != EntryDetail::none && fresh >= wanted && entry.facts) {
        facts = *entry.facts;
    } else if (entry.is_link) {
        const std::string relative = where.relative_of(entry);
        HostOpen target = where.drive->root.open(relative, O_PATH);
        if (!target.ok() ||
            !read_object_facts(target.fd.get(), where.drive->root, relative, facts)) {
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

FindEntry device_entry(std::string_view name) {
    FindEntry entry;
    entry.name = std::string(name.substr(0, name.find('.')));
    entry.attribute = DosAttribute(DosAttribute::device);
    pack_dos_time(std::time(nullptr), entry.time, entry.date);
    return entry;
}

// "." and ".." exist in subdirectories only, and come first; neither is hidden or system.
void add_dot_entries(FileSystemState& file_system, const ResolvedPath& where,
                     const std::string& template_form, EntryDetail detail,
                     std::vector<FoundEntry>& matches) {
    std::vector<std::string> parent(where.directories.begin(), where.directories.end() - 1);
    DosResult<detail::OpenDirectory> parent_directory =
        file_system.open_directory(*where.drive, parent, DosFunction::find_first);
    const std::pair<const char*, int> dots[] = {
        {".", where.directory.fd.get()},
        {"..", parent_directory ? parent_directory->fd.get() : where.drive->root.fd()},
    };
    for (const auto& [name, fd] : dots) {
        HostEntryFacts facts;
        if (template_matches(template_form, dos_directory_form(name)) &&
            read_object_facts(fd, where.drive->root, "", facts)) {
            FindEntry entry = find_entry_from_facts(facts, "", name, detail);
            entry.attribute = DosAttribute(static_cast<std::uint8_t>(
                entry.attribute.raw() & ~(DosAttribute::hidden | DosAttribute::system)));
            matches.emplace_back(entry);
        }
    }
}

// The entries that match, described by describe(i, at, at_path, found) for candidate i, the
// directory open as at (whose descriptor path is at_path); those gone meanwhile or not
// admitted are left out, the order staying the candidates'. A large directory's entries are
// described on a few threads, each on its own run of entries, so the host's per-entry calls
// overlap; when the facts came with the listing, this is only a copy, done here.
template <typename Describe>
std::vector<FoundEntry> describe_matches(const ResolvedPath& where, std::size_t count,
                                         bool facts_fresh, std::uint8_t attribute_mask,
                                         const Describe& describe) {
    std::vector<FoundEntry> described(count);
    std::vector<std::uint8_t> present(count, 0);
    const int directory_fd = where.directory.fd.get();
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
        if (present[i] != 0 && attribute_mask_admits(attribute_mask, described[i].attribute())) {
            described[kept] = described[i];
            ++kept;
        }
    }
    described.resize(kept);
    return described;
}

// The matching entries of a listing (by their numbers in it), described.
std::vector<FoundEntry> describe_listed(const StoredAttributeReader& reader,
                                        const ResolvedPath& where, const DirectoryListing& listing,
                                        const std::vector<std::uint32_t>& candidates,
                                        std::uint8_t attribute_mask, EntryDetail detail) {
    const EntryDetail fresh = listing.fresh_detail();
    const bool facts_fresh = fresh != EntryDetail::none && fresh >= detail;
    const ListingEntries& entries = listing.entries();
    return describe_matches(
        where, candidates.size(), facts_fresh, attribute_mask,
        [&](std::size_t i, int at, const std::string& at_path, FoundEntry& found) {
            const std::uint32_t index = candidates[i];
            if (i + ListingEntries::look_ahead < candidates.size()) {
                entries.prefetch(candidates[i + ListingEntries::look_ahead]);
            }
            HostEntryFacts facts;
            if (facts_fresh && entries.facts_of(index, facts)) {
                found = found_entry_from_facts(facts, entries.dot_name(index),
                                               entries.dos_name(index), detail);
                return true;
            }
            FindEntry entry;
            if (!describe_entry(reader, where, at, at_path, entries.entry(index), detail, fresh,
                                entry)) {
                return false;
            }
            found = FoundEntry(entry);
            return true;
        });
}

// A search for one name without wildcards: the entry of that name alone, found as a lookup
// finds it (a large directory is not read for a name an entry spells exactly).
DosResult<FindEntry> find_one_name(FileSystemState& file_system, const ResolvedPath& where,
                                   std::uint8_t attribute_mask, EntryDetail detail,
                                   FindState& state) {
    DosResult<const DirectoryEntry*> entry =
        file_system.entry_of(where, where.last.name, DosFunction::find_first);
    if (!entry) {
        return entry.error();
    }
    if (*entry != nullptr &&
        (!(*entry)->is_directory || (attribute_mask & DosAttribute::directory) != 0)) {
        const DirectoryEntry& one = **entry;
        const StoredAttributeReader& reader = file_system.cache.stored_attributes();
        state.matches = describe_matches(
            where, 1, false, attribute_mask,
            [&](std::size_t, int at, const std::string& at_path, FoundEntry& found) {
                FindEntry entry;
                if (!describe_entry(reader, where, at, at_path, one, detail, EntryDetail::none,
                                    entry)) {
                    return false;
                }
                found = FoundEntry(entry);
                return true;
            });
    }
    if (state.matches.empty()) {
        return DosError::no_more_files;
    }
    state.next = 1;
    return state.matches.front().entry();
}

// The numbers of the listed entries a search takes: a snapshot, so entries that vanish later
// are simply not there when they are used. Directories are known from the listing, so a search
// for files alone skips them without asking the host; where a link leads is found when it is
// described.
std::vector<std::uint32_t> listed_candidates(const DirectoryListing& listing,
                                             const std::string& template_form, bool matches_all,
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

// Find first, describing each match as far as detail says.
DosResult<FindEntry> find_first_in(FileSystemState& file_system, const std::string& pattern,
                                   std::uint8_t attribute_mask, EntryDetail detail,
                                   FindState& state) {
    state = FindState{};
    DosResult<ResolvedPath> resolved = file_system.resolve_pattern(pattern);
    if (!resolved) {
        return resolved.error();
    }
    const ResolvedPath& where = *resolved;
    if (where.device) {
        state.matches.emplace_back(device_entry(where.last.name));
        state.next = 1;
        return state.matches.front().entry();
    }
    // The drives have no volume label.
    if (mask_wants_only_volume_label(attribute_mask)) {
        return DosError::no_more_files;
    }
    // A search that matches every name ("*.*") describes every entry: a directory read now
    // has them described on other threads while their DOS names are worked out.
    const std::string template_form = wildcard_template(where.last.name);
    if (template_form.find('?') == std::string::npos) {
        return find_one_name(file_system, where, attribute_mask, detail, state);
    }
    const bool matches_all = template_form.find_first_not_of('?') == std::string::npos;
    DosResult<const DirectoryListing*> listing = file_system.listing_of(
        where, DosFunction::find_first, matches_all ? detail : EntryDetail::none);
    if (!listing) {
        return listing.error();
    }
    if (!where.directories.empty() && (attribute_mask & DosAttribute::directory) != 0) {
        add_dot_entries(file_system, where, template_form, detail, state.matches);
    }
    std::vector<std::uint32_t> candidates = listed_candidates(
        **listing, template_form, matches_all, (attribute_mask & DosAttribute::directory) != 0);
    std::vector<FoundEntry> described =
        describe_listed(file_system.cache.stored_attributes(), where, **listing, candidates,
                        attribute_mask, detail);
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
    return state.matches.front().entry();
}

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

DosResult<FindEntry> HostDosFileSystem::find_next(FindState& state) {
    if (state.next >= state.matches.size()) {
        return DosError::no_more_files;
    }
    return state.matches[state.next++].entry();
}

DosResult<DosAttribute> HostDosFileSystem::get_attribute(const std::string& path) {
    DosResult<ResolvedPath> resolved = state_->resolve_file(path, DosFunction::attributes);
    if (!resolved) {
        return resolved.error();
    }
    const ResolvedPath& where = *resolved;
    if (where.device) {
        return DosAttribute(DosAttribute::device);
    }
    DosResult<const DirectoryEntry*> looked_up =
        state_->entry_of(where, where.last.name, DosFunction::attributes);
    if (!looked_up) {
        return looked_up.error();
    }
    const DirectoryEntry* entry = *looked_up;
    FindEntry described;
    if (entry == nullptr ||
        !describe_entry(state_->cache.stored_attributes(), where, where.directory.fd.get(),
                        descriptor_path(where.directory.fd.get()), *entry, EntryDetail::full,
                        EntryDetail::none, described)) {
        return DosError::file_not_found;
    }
    return described.attribute;
}

}  // namespace ondrel::platform
