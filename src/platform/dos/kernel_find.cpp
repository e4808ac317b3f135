// DOS find first/next, the listing of names and the attribute query. A search takes its
// matches from the drive at find first, in the drive's order after "." and "..", keeps those
// the attribute mask admits, and hands them out one by one.
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos_kernel.hpp"
#include "platform/dos/find_matches.hpp"
#include "platform/wildcard.hpp"

namespace ondrel::platform::dos {

namespace {

// The device a search names, found in every directory, stamped now.
FoundEntry device_entry(std::string_view name, DosStamp now) {
    // A device name keeps only what stands before its first dot, so NUL.TXT is reported as NUL;
    // without a dot, find gives npos and substr keeps the whole name.
    return FoundEntry(name.substr(0, name.find('.')), DosAttribute(DosAttribute::device), 0,
                      now.time, now.date);
}

// Keeps the entries the attribute mask admits, in their order.
void keep_admitted(std::vector<FoundEntry>& entries, std::uint8_t attribute_mask) {
    std::size_t kept = 0;
    for (const FoundEntry& entry : entries) {
        if (attribute_mask_admits(attribute_mask, entry.attribute())) {
            // Compacts in place: kept never passes the entry being read, so no unread entry is
            // overwritten. With the second of three refused, the third moves to index 1 and the
            // list shrinks to two.
            entries[kept] = entry;
            ++kept;
        }
    }
    entries.resize(kept);
}

}  // namespace

// "." and ".." exist in subdirectories only, and come first; neither is hidden or system.
void DosKernel::add_dot_entries(Resolved& where, std::string_view template_form, EntryDetail detail,
                                std::vector<FoundEntry>& found) {
    for (const char* name : {".", ".."}) {
        if (!template_matches(template_form, dos_directory_form(name))) {
            continue;
        }
        std::optional<FoundEntry> self;
        if (name[1] == '\0') {
            self = where.directory->describe_self(detail);
        } else {
            // The parent as it is found now; the root when it cannot be.
            const DirectoryPath& path = where.directories();
            // Dropping the last component needs a path that is not empty; find_matches calls this
            // only below the root.
            DosResult<std::unique_ptr<DriveDirectory>> parent =
                where.mounted->drive->open_directory(DirectoryPath(path.begin(), path.end() - 1),
                                                     DosFunction::find_first);
            if (!parent) {
                parent = where.mounted->drive->open_directory({}, DosFunction::find_first);
            }
            if (parent) {
                self = (*parent)->describe_self(detail);
            }
        }
        if (self) {
            // These entries go straight into the matches and never pass keep_admitted. With the
            // bits left on, a hidden directory would show up as "." in a search that did not ask
            // for hidden entries.
            const auto bits = static_cast<std::uint8_t>(
                self->attribute().raw() & ~(DosAttribute::hidden | DosAttribute::system));
            found.emplace_back(name, DosAttribute(bits), self->size(), self->time(), self->date());
        }
    }
}

// Fills found and answers its first entry. Success means at least one match, with next at 1; each
// failure leaves matches empty, so a later find_next ends at once.
DosResult<FindEntry> DosKernel::find_matches(const std::string& pattern,
                                             std::uint8_t attribute_mask, EntryDetail detail,
                                             FindMatches& found) {
    found = FindMatches{};
    DosResult<Resolved> resolved = resolve_pattern(pattern);
    if (!resolved) {
        return resolved.error();
    }
    Resolved& where = *resolved;
    // Answered before the mask is looked at, so a device is found whatever attributes were asked
    // for.
    if (where.device) {
        found.matches.push_back(device_entry(where.last.name, now_ ? now_() : DosStamp{}));
        found.next = 1;
        return found.matches.front().entry();
    }
    // The drives have no volume label.
    if (mask_wants_only_volume_label(attribute_mask)) {
        return DosError::no_more_files;
    }
    const std::string template_form = wildcard_template(where.last.name);
    const bool with_directories = (attribute_mask & DosAttribute::directory) != 0;
    if (template_form.find('?') == std::string::npos) {
        // One name: found as a lookup finds it, without a read of the whole directory.
        DosResult<std::optional<FoundEntry>> entry =
            where.directory->look_up(where.last.name, detail, DosFunction::find_first);
        if (!entry) {
            return entry.error();
        }
        // Two layers: an error has returned above, while an empty optional means no such name and
        // falls through to no_more_files below.
        if (*entry && attribute_mask_admits(attribute_mask, (*entry)->attribute())) {
            found.matches.push_back(**entry);
        }
    } else {
        std::vector<FoundEntry> listed;
        // Listed before the dot entries are added, so a failure here leaves no half-filled search
        // behind.
        if (DosStatus status =
                where.directory->list(template_form, with_directories, detail, listed);
            !status) {
            return status.error();
        }
        if (!where.directories().empty() && with_directories) {
            add_dot_entries(where, template_form, detail, found.matches);
        }
        keep_admitted(listed, attribute_mask);
        // Without dot entries the whole list is moved over; otherwise it is appended, which keeps
        // "." and ".." in front.
        if (found.matches.empty()) {
            found.matches = std::move(listed);
        } else {
            found.matches.insert(found.matches.end(), listed.begin(), listed.end());
        }
    }
    if (found.matches.empty()) {
        return DosError::no_more_files;
    }
    found.next = 1;
    return found.matches.front().entry();
}

DosResult<FindEntry> DosKernel::find_first(const std::string& pattern, std::uint8_t attribute_mask,
                                           FindState& state) {
    // The matches live in the caller's state, where find_next picks them up. Starting a new search
    // in the same state drops the old one.
    return find_matches(pattern, attribute_mask, EntryDetail::full, FindMatches::of(state));
}

DosResult<FindEntry> DosKernel::find_next(FindState& state) {
    FindMatches& found = FindMatches::of(state);
    // With three matches, next goes from 1 to 3 over two calls; the third call fails, and so does
    // each one after it, since next no longer moves.
    if (found.next >= found.matches.size()) {
        return DosError::no_more_files;
    }
    return found.matches[found.next++].entry();
}

DosStatus DosKernel::list_names(const std::string& pattern, std::uint8_t attribute_mask,
                                FunctionRef<void(std::string_view, bool)> each) {
    FindMatches found;
    // Only names and the directory bit are passed on, so the kinds detail is enough. The returned
    // entry serves just as a success check; the loop starts again from the first match.
    DosResult<FindEntry> first = find_matches(pattern, attribute_mask, EntryDetail::kinds, found);
    if (!first) {
        return first.error();
    }
    for (const FoundEntry& entry : found.matches) {
        // The matches end with this call, so the callback must copy a name it wants to keep.
        each(entry.name(), entry.attribute().is_directory());
    }
    return {};
}

DosResult<DosAttribute> DosKernel::get_attribute(const std::string& path) {
    DosResult<Resolved> resolved = resolve_file(path, DosFunction::attributes);
    if (!resolved) {
        return resolved.error();
    }
    const Resolved& where = *resolved;
    if (where.device) {
        // Answered without a look-up, since a device has no directory entry to read.
        return DosAttribute(DosAttribute::device);
    }
    DosResult<std::optional<FoundEntry>> entry =
        where.directory->look_up(where.last.name, EntryDetail::full, DosFunction::attributes);
    if (!entry) {
        return entry.error();
    }
    // A missing name is file_not_found here, where a search reports no_more_files.
    if (!*entry) {
        return DosError::file_not_found;
    }
    return (*entry)->attribute();
}

}  // namespace ondrel::platform::dos
