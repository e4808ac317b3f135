// Delete by pattern in a host directory. The directory is held for the run of the one
// deletion, so that ten thousand deletes do not find it again ten thousand times. Each entry
// the pattern names is looked at the moment of its delete on the entry itself, never followed
// (a link swapped in is refused): one read of its stored attribute and one look at its kind
// and write bit, shown to the kernel, then the unlink.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/files/dos_attributes.hpp"
#include "platform/host/files/host_directory.hpp"
#include "platform/host/files/listing_entries.hpp"
#include "platform/host/host_errors.hpp"
#include "platform/wildcard.hpp"

namespace ondrel::platform {

namespace {

// An entry the pattern names, as the listing holds it. The host name is ended by a zero byte.
struct Candidate {
    std::string_view host_name;
    std::string_view dos_name;
    bool is_link = false;
};

// The entries the pattern names: numbers of the listing's entries (four bytes each, whatever
// the names' lengths), or the one entry a lookup found, kept here. The listing is not read
// again while the deletes run, and its entries keep their names when removed, so the numbers
// hold to the end of the run.
class Candidates {
  public:
    explicit Candidates(const ListingEntries* entries = nullptr) : entries_(entries) {}
    void keep_lone(const DirectoryEntry& entry) {
        lone_host_ = entry.host_name;
        lone_dos_ = entry.dos_name;
        lone_link_ = entry.is_link;
        has_lone_ = true;
    }
    void reserve(std::size_t count) { numbers_.reserve(count); }
    void add(std::uint32_t number) { numbers_.push_back(number); }
    std::size_t size() const { return has_lone_ ? 1 : numbers_.size(); }
    Candidate operator[](std::size_t k) const {
        if (has_lone_) {
            return Candidate{lone_host_, lone_dos_, lone_link_};
        }
        const std::uint32_t i = numbers_[k];
        return Candidate{entries_->host_name(i), entries_->dos_name(i), entries_->is_link(i)};
    }

  private:
    const ListingEntries* entries_;
    std::vector<std::uint32_t> numbers_;
    std::string lone_host_;
    std::string lone_dos_;
    bool lone_link_ = false;
    bool has_lone_ = false;
};

enum class Outcome : std::uint8_t {
    passed_over,  // not shown, or passed over by the kernel
    gone,         // a match, gone before its unlink
    deleted,
};

bool out_of_descriptors(int error_number) {
    return error_number == EMFILE || error_number == ENFILE;
}

// The entries of the directory the template names that the listing does not know to be
// directories, in DOS name order.
// The directory is read for a delete, and a failure to read it answers as a delete's does: a
// directory the user may not read or search is access denied (75), as an open of a file in it
// is, never "no more files" (53).
DosResult<Candidates> candidates_of(HostDirectory& where, std::string_view pattern) {
    const std::string template_form = wildcard_template(pattern);
    if (template_form.find('?') == std::string::npos) {
        // One name: found as a lookup finds it (a large directory is not read for a name an
        // entry spells exactly).
        DosResult<const DirectoryEntry*> entry = where.entry_of(pattern, DosFunction::remove);
        if (!entry) {
            return entry.error();
        }
        Candidates candidates;
        if (*entry != nullptr && !(*entry)->is_directory) {
            candidates.keep_lone(**entry);
        }
        return candidates;
    }
    int error_number = 0;
    const DirectoryListing* listing =
        where.drive().cache().listing(where.relative(), where.fd(), error_number);
    if (listing == nullptr) {
        return dos_error_from_host({error_number, DosFunction::remove, false});
    }
    const ListingEntries& entries = listing->entries();
    Candidates candidates(&entries);
    candidates.reserve(entries.size());
    listing->for_each([&](std::string_view form, std::uint32_t index) {
        if (template_matches(template_form, form) && !entries.is_directory(index)) {
            candidates.add(index);
        }
    });
    return candidates;
}

// What the host says of a candidate now, for the kernel: for a link, what it leads to beneath
// the drive's root (none when it leads outside, dangles or loops, as for a search); for any
// other entry, the entry itself. None also when it is gone.
DosResult<std::optional<HostEntryNow>> look_now(const HostDirectory& where,
                                                const std::string& directory_path,
                                                const Candidate& entry) {
    HostEntryNow found;
    StoredRead stored;
    ObjectStat seen;
    if (entry.is_link) {
        const std::string relative = join_relative(where.relative(), entry.host_name);
        HostOpen target = where.drive().root().open(relative, O_PATH);
        if (!target.ok()) {
            if (out_of_descriptors(target.error_number)) {
                return dos_error_from_host({target.error_number, DosFunction::remove, true});
            }
            return std::optional<HostEntryNow>();
        }
        seen = stat_descriptor(target.fd.get());
        stored = read_stored_attribute_of(target.fd.get(), where.drive().root(), relative);
        if (!seen.ok()) {
            return std::optional<HostEntryNow>();
        }
    } else {
        stored = where.drive().cache().stored_attributes().read_at(where.fd(), directory_path,
                                                                   entry.host_name.data());
        if (stored.outcome == StoredAttribute::failed && stored.error_number == ENOENT) {
            return std::optional<HostEntryNow>();
        }
        seen = stat_entry(where.fd(), entry.host_name.data());
        if (!seen.ok()) {
            if (seen.error_number == ENOENT) {
                return std::optional<HostEntryNow>();
            }
            return dos_error_from_host({seen.error_number, DosFunction::remove, true});
        }
        // An entry that became a link since the listing was read is refused, never followed.
        if (S_ISLNK(seen.info.st_mode)) {
            return DosError::access_denied;
        }
    }
    found.info = seen.info;
    found.now.kind = entry_kind(seen.info.st_mode);
    found.now.identity = {static_cast<std::uint64_t>(seen.info.st_dev),
                          static_cast<std::uint64_t>(seen.info.st_ino)};
    // The kind a search shows: the listing's for an entry that is no link, the target's for
    // a link.
    set_attribute_now(found.now, seen.info, entry.is_link && S_ISDIR(seen.info.st_mode),
                      entry.host_name, stored, DosFunction::remove);
    return std::optional<HostEntryNow>(found);
}

// One candidate deleted, passed over, or refused with its DOS code. name is room for the host
// name, reused from one candidate to the next.
DosResult<Outcome> delete_candidate(const HostDirectory& where, const std::string& directory_path,
                                    const Candidate& entry, dos::RemoveDecision decide,
                                    std::string& name) {
    DosResult<std::optional<HostEntryNow>> now = look_now(where, directory_path, entry);
    if (!now) {
        return now.error();
    }
    if (!*now) {
        return Outcome::passed_over;
    }
    DosResult<bool> removes = decide((*now)->now);
    if (!removes) {
        return removes.error();
    }
    if (!*removes) {
        return Outcome::passed_over;
    }
    // The entry itself goes (for a link, the link, not what it leads to).
    name.assign(entry.host_name);
    if (const int error_number =
            remove_host_entry(where.drive().trash(), where.fd(), name,
                              where.drive().root().real_path(), where.relative());
        error_number != 0) {
        return error_number == ENOENT ? Outcome::gone
                                      : DosResult<Outcome>(dos_error_from_host(
                                            {error_number, DosFunction::remove, true}));
    }
    return Outcome::deleted;
}

}  // namespace

DosResult<bool> HostDirectory::remove_matching(std::string_view pattern,
                                               dos::RemoveDecision decide) {
    DosResult<Candidates> candidates = candidates_of(*this, pattern);
    if (!candidates) {
        return candidates.error();
    }
    const std::string directory_path = descriptor_path(fd_.get());
    bool matched = false;
    std::size_t deleted = 0;
    std::string last_deleted;
    std::string name;
    DosError failure = DosError::none;
    for (std::size_t k = 0; k < candidates->size(); ++k) {
        const Candidate candidate = (*candidates)[k];
        DosResult<Outcome> outcome =
            delete_candidate(*this, directory_path, candidate, decide, name);
        if (!outcome) {
            failure = outcome.error();
            break;
        }
        matched = matched || *outcome != Outcome::passed_over;
        if (*outcome == Outcome::deleted && ++deleted == 1) {
            last_deleted = candidate.dos_name;
        }
    }
    // One delete keeps the listing as a lone remove does; after many, it is read again.
    if (deleted == 1) {
        drive_.cache().note_removed(relative_, fd_.get(), last_deleted);
    } else if (deleted > 1) {
        drive_.cache().note_many_removed(relative_);
    }
    if (failure != DosError::none) {
        return failure;
    }
    return matched;
}

}  // namespace ondrel::platform
