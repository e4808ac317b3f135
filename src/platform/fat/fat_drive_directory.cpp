/*
 * Carries out the kernel's calls on one directory of a FAT volume, known by its first cluster.
 * Lookups by name pass through find, which keeps an absent entry apart from a damaged volume.
 * Opening, creating and deleting show the kernel an existing entry first and change the volume
 * only if its decision lets them. No entries are kept between calls, so each call reads the
 * directory anew. Opened files leave as FatDriveFile objects that refer to the same drive.
 */
#include <algorithm>

#include "platform/fat/fat_drive_parts.hpp"
#include "platform/wildcard.hpp"

namespace ondrel::platform::fat {

bool hidden_from_kernel(const DirectoryEntry& entry) {
    // Both bits are masked because only volume without directory makes a label: 0x28 gives 0x08
    // and is one, while 0x18 stays 0x18 and is not.
    const bool label = (entry.attribute & (DosAttribute::volume | DosAttribute::directory)) ==
                       DosAttribute::volume;
    return label || entry.form[0] == '.';
}

// Size and stamp are filled in for full alone. An attribute of 0x21 (read-only, archive) is
// reported as 0 for name, 0x20 for kinds and 0x21 for full. The two top bits are dropped
// throughout, and a directory's size is given as 0.
dos::FoundEntry found_entry(const DirectoryEntry& entry, dos::EntryDetail detail) {
    const std::string name = entry.name();
    const auto bits = static_cast<std::uint8_t>(entry.attribute & 0x3F);
    switch (detail) {
        case dos::EntryDetail::name:
            return {name, DosAttribute(static_cast<std::uint8_t>(bits & DosAttribute::directory))};
        case dos::EntryDetail::kinds:
            return {name, DosAttribute(static_cast<std::uint8_t>(bits & ~DosAttribute::read_only))};
        case dos::EntryDetail::full:
            break;
    }
    const bool directory = (bits & DosAttribute::directory) != 0;
    return {name, DosAttribute(bits), directory ? 0 : entry.size, entry.written.time,
            entry.written.date};
}

// Absent is a success holding an empty optional, so callers test twice: the result for failure,
// then the optional for presence.
DosResult<std::optional<LocatedEntry>> FatDriveDirectory::find(std::string_view dos_name) {
    auto located = drive_.volume().find(cluster_, dos_name);
    if (!located) {
        if (located.error() == DosError::file_not_found) {
            return std::optional<LocatedEntry>{};
        }
        return located.error();
    }
    // The volume's find has already passed over labels, so this turns "." and ".." into absent
    // entries, which keeps a delete from reaching them.
    if (hidden_from_kernel(located->entry)) {
        return std::optional<LocatedEntry>{};
    }
    return std::optional<LocatedEntry>{std::move(*located)};
}

DosResult<std::optional<dos::FoundEntry>> FatDriveDirectory::look_up(std::string_view dos_name,
                                                                     dos::EntryDetail detail,
                                                                     DosFunction) {
    auto located = find(dos_name);
    if (!located) {
        return located.error();
    }
    if (!*located) {
        return std::optional<dos::FoundEntry>{};
    }
    return std::optional<dos::FoundEntry>{found_entry((*located)->entry, detail)};
}

DosStatus FatDriveDirectory::list(std::string_view template_form, bool with_directories,
                                  dos::EntryDetail detail, std::vector<dos::FoundEntry>& found) {
    return drive_.volume().list(cluster_, [&](const DirectoryEntry& entry, std::uint64_t) {
        // The template is matched against the eleven stored bytes, not against the printed name.
        // The view points into the entry and is used only within this callback.
        const std::string_view form(reinterpret_cast<const char*>(entry.form.data()), 11);
        const bool directory = (entry.attribute & DosAttribute::directory) != 0;
        if (!hidden_from_kernel(entry) && (with_directories || !directory) &&
            template_matches(template_form, form)) {
            found.push_back(found_entry(entry, detail));
        }
        return true;
    });
}

std::optional<dos::FoundEntry> FatDriveDirectory::describe_self(dos::EntryDetail detail) {
    // Cluster 0 stands for a root directory, which has no "." entry to take a stamp from.
    if (cluster_ == 0) {
        return dos::FoundEntry(".", DosAttribute(DosAttribute::directory));
    }
    // A subdirectory's own stamp is its "." entry's.
    std::optional<dos::FoundEntry> self;
    DosStatus listed =
        drive_.volume().list(cluster_, [&](const DirectoryEntry& entry, std::uint64_t) {
            if (entry.name() == ".") {
                self = found_entry(entry, detail);
            }
            // The walk stops after one entry: make_directory puts "." in the first slot, so a
            // first entry of another name leads to the bare form below.
            return false;
        });
    if (!listed || !self) {
        return dos::FoundEntry(".", DosAttribute(DosAttribute::directory));
    }
    return self;
}

DosResult<LocatedEntry> FatDriveDirectory::find_decided(std::string_view dos_name,
                                                        dos::EntryDecision decide) {
    auto located = find(dos_name);
    if (!located) {
        return located.error();
    }
    if (!*located) {
        return DosError::file_not_found;
    }
    if (DosStatus decided = decide(drive_.entry_now(**located)); !decided) {
        return decided.error();
    }
    return std::move(**located);
}

DosResult<std::unique_ptr<dos::DriveFile>> FatDriveDirectory::held(DosResult<FatFile> file) {
    if (!file) {
        return file.error();
    }
    // The file keeps a reference to the drive, so the drive must outlive it.
    return std::unique_ptr<dos::DriveFile>(new FatDriveFile(drive_, std::move(*file)));
}

DosResult<std::unique_ptr<dos::DriveFile>> FatDriveDirectory::open_file(std::string_view dos_name,
                                                                        AccessMode mode, bool,
                                                                        dos::EntryDecision decide) {
    // The decision comes before the write-protect test, so a missing or refused file reports that
    // reason even on a protected disk.
    auto located = find_decided(dos_name, decide);
    if (!located) {
        return located.error();
    }
    // A write-protected disk refuses at the open, before anything is read or written.
    if (mode != AccessMode::read_only && !drive_.volume().writable()) {
        return DosError::write_protected;
    }
    return held(drive_.volume().open_file(*located));
}

DosResult<std::unique_ptr<dos::DriveFile>> FatDriveDirectory::create_file(
    std::string_view dos_name, DosAttribute attribute, dos::EntryDecision decide) {
    // The directory and volume bits cannot be set through a create: 0x31 is reduced to 0x21.
    constexpr std::uint8_t stored = DosAttribute::read_only | DosAttribute::hidden |
                                    DosAttribute::system | DosAttribute::archive;
    FatVolume& volume = drive_.volume();
    auto located = find(dos_name);
    if (!located) {
        return located.error();
    }
    // Only an existing entry needs the kernel's consent; for a new name decide is not called.
    if (*located) {
        if (DosStatus decided = decide(drive_.entry_now(**located)); !decided) {
            return decided.error();
        }
    }
    if (!volume.writable()) {
        return DosError::write_protected;
    }
    const FatStamp stamp = drive_.stamp_now();
    const auto bits = static_cast<std::uint8_t>(attribute.raw() & stored);
    if (!*located) {
        auto made = volume.create(cluster_, dos_name, bits, stamp);
        if (!made) {
            return made.error();
        }
        return held(volume.open_file(*made));
    }
    auto file = volume.open_file(**located);
    if (file) {
        // Set in memory before the truncate, because truncate writes the whole entry, with the
        // archive bit added, even when the file was already empty. The slot and the creation stamp
        // stay as they were.
        file->located.entry.attribute = bits;
        if (DosStatus emptied = volume.truncate(*file, 0, stamp); !emptied) {
            return emptied.error();
        }
    }
    return held(std::move(file));
}

DosStatus FatDriveDirectory::remove(std::string_view dos_name, dos::EntryDecision decide) {
    auto located = find_decided(dos_name, decide);
    if (!located) {
        return located.error();
    }
    return drive_.volume().remove(*located);
}

// Names are gathered first and deleted afterwards, so the directory does not change under the
// walk. The result is true if at least one file was deleted; a failure ends the call with the
// earlier deletions already made.
DosResult<bool> FatDriveDirectory::remove_matching(std::string_view pattern,
                                                   dos::RemoveDecision decide) {
    std::vector<dos::FoundEntry> matches;
    const std::string template_form = wildcard_template(pattern);
    // Without a '?' the template can match one name only, so a lookup replaces the walk. A
    // directory of that name is left out, as the walk leaves out directories.
    if (template_form.find('?') == std::string::npos) {
        auto one = look_up(pattern, dos::EntryDetail::name, DosFunction::remove);
        if (!one) {
            return one.error();
        }
        if (*one && !(*one)->attribute().is_directory()) {
            matches.push_back(**one);
        }
    } else if (DosStatus listed = list(template_form, false, dos::EntryDetail::name, matches);
               !listed) {
        return listed.error();
    }
    bool any = false;
    for (const dos::FoundEntry& match : matches) {
        // Each entry as it is now: one gone meanwhile is passed over.
        auto located = find(match.name());
        if (!located) {
            return located.error();
        }
        if (!*located) {
            continue;
        }
        // An error ends the whole call, while false only spares this file and goes on to the next.
        auto verdict = decide(drive_.entry_now(**located));
        if (!verdict) {
            return verdict.error();
        }
        if (!*verdict) {
            continue;
        }
        any = true;
        if (DosStatus done = drive_.volume().remove(**located); !done) {
            return done.error();
        }
    }
    return any;
}

}  // namespace ondrel::platform::fat
