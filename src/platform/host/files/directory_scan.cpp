// Reading a host directory through its descriptor, with the entries' facts read on a few
// threads for a large directory.
#include "platform/host/files/directory_scan.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/host/files/listing_entries.hpp"
#include "platform/host/files/parallel_runs.hpp"
#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

namespace {

// The facts of a large directory's entries are read on other threads in pieces of this many
// entries; a directory of at least one piece has them read while it is read itself.
constexpr std::size_t facts_piece_size = 256;
constexpr std::size_t describe_at_least = facts_piece_size;
constexpr std::size_t most_readers = 4;

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// A run of entries whose facts a reader thread reads, and what it found. The names are the
// entries' own, in blocks that stay where they are while the directory is read.
struct FactsPiece {
    static constexpr std::size_t capacity = facts_piece_size;
    std::vector<const char*> names;
    std::vector<std::uint32_t> entries;  // the entry each is the name of
    // What was read: everything with EntryDetail::full, else the stored attribute alone.
    std::vector<HostEntryFacts> facts;
    std::vector<std::optional<std::uint32_t>> stored;
    std::vector<std::uint8_t> found;  // 0: the entry was gone
    // Set by the reader when the facts are all read: the caller may put them in and drop the
    // piece.
    std::atomic<bool> done{false};

    FactsPiece() {
        names.reserve(capacity);
        entries.reserve(capacity);
    }
    void add(const char* name, std::uint32_t entry) {
        names.push_back(name);
        entries.push_back(entry);
    }
    bool full() const { return entries.size() == capacity; }
};

struct CloseDirectory {
    void operator()(DIR* open) const { ::closedir(open); }
};

unsigned char entry_type(int directory_fd, const dirent& found) {
    if (found.d_type != DT_UNKNOWN) {
        return found.d_type;
    }
    ObjectStat info = stat_entry(directory_fd, found.d_name);
    if (!info.ok()) {
        return DT_UNKNOWN;  // gone already
    }
    return S_ISDIR(info.info.st_mode) ? DT_DIR : S_ISLNK(info.info.st_mode) ? DT_LNK : DT_REG;
}

}  // namespace

std::string join_host_path(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    path.append(name);
    return path;
}

bool DirectoryIdentity::operator==(const DirectoryIdentity& other) const {
    return device == other.device && inode == other.inode && same_time(modified, other.modified) &&
           same_time(changed, other.changed);
}

DirectoryIdentity directory_identity(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};
}

// The threads that read the facts of a large directory's entries, and their pieces. They look
// the names up relative to the directory's descriptor, each through one of its own, so that
// they do not all count references on one open file. A piece read is put into the entries by
// the caller as soon as it sees it done, and dropped: the facts of a million entries are never
// all held apart from them. Where the caller has the only processor it reads each piece
// itself as it fills, through one descriptor of its own.
struct DirectoryScan::Readers {
    const StoredAttributeReader* reader = nullptr;
    ListingEntries* entries = nullptr;
    int directory_fd = -1;
    EntryDetail describe = EntryDetail::none;
    std::vector<std::unique_ptr<FactsPiece>> pieces;
    std::size_t handed_over = 0;
    std::size_t put_in = 0;  // the pieces before this one are in the entries, and dropped
    std::optional<StreamedRuns<FactsPiece>> runs;
    UniqueFd callers_fd;
    std::string callers_directory;

    void read_facts(FactsPiece& piece, int at, const std::string& directory) const {
        const std::size_t count = piece.entries.size();
        const bool full = describe == EntryDetail::full;
        (full ? piece.facts.resize(count) : piece.stored.resize(count));
        piece.found.assign(count, 0);
        if (!full) {
            reader->read_entries_stored(at, directory, piece.names, piece.stored, piece.found);
        } else {
            for (std::size_t k = 0; k < count; ++k) {
                const char* name = piece.names[k];
                piece.found[k] =
                    reader->read_host_entry_facts(at, directory, name, piece.facts[k]) ? 1 : 0;
            }
        }
        std::vector<const char*>().swap(piece.names);  // needed no more
        piece.done.store(true, std::memory_order_release);
    }
    void read_facts(FactsPiece& piece) const {
        UniqueFd own(::openat(directory_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        const int at = own.valid() ? own.get() : directory_fd;
        // Without getxattrat the stored attribute is read by a path: the directory's own,
        // through its descriptor, never the names that led to it.
        read_facts(piece, at, descriptor_path(at));
    }
    void put_into_entries(const FactsPiece& piece) const {
        const bool full = describe == EntryDetail::full;
        for (std::size_t k = 0; k < piece.entries.size(); ++k) {
            if (piece.found[k] == 0) {
                continue;
            }
            const std::uint32_t entry = piece.entries[k];
            if (full) {
                entries->set_facts(entry, piece.facts[k], EntryDetail::full);
            } else {
                entries->set_stored(entry, piece.stored[k]);  // the kind is known already
            }
        }
    }
    // Puts in the pieces read so far, in order, up to the first one still being read (all of
    // them once the readers are finished).
    void put_in_done(bool all) {
        for (; put_in < pieces.size(); ++put_in) {
            FactsPiece* piece = pieces[put_in].get();
            if (!all && !piece->done.load(std::memory_order_acquire)) {
                return;
            }
            put_into_entries(*piece);
            pieces[put_in].reset();
        }
    }
    // The caller reads a piece itself, at once.
    void read_here(FactsPiece& piece) {
        if (!callers_fd.valid()) {
            callers_fd = UniqueFd(::openat(directory_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
            callers_directory =
                descriptor_path(callers_fd.valid() ? callers_fd.get() : directory_fd);
        }
        read_facts(piece, callers_fd.valid() ? callers_fd.get() : directory_fd, callers_directory);
    }
    // Hands the pieces made so far to the readers (started with the first): the full ones,
    // or all of them once the directory has been read.
    void hand_over(bool all) {
        if (!runs) {
            runs.emplace(most_readers, [this](FactsPiece& piece) { read_facts(piece); });
        }
        while (handed_over < pieces.size() && (all || pieces[handed_over]->full())) {
            FactsPiece& piece = *pieces[handed_over++];
            if (runs->most_helpers() == 0) {
                read_here(piece);
            } else {
                runs->put(piece);
            }
        }
        put_in_done(false);
    }
    void add(const char* name, std::uint32_t entry) {
        if (pieces.empty() || !pieces.back() || pieces.back()->full()) {
            pieces.push_back(std::make_unique<FactsPiece>());
        }
        pieces.back()->add(name, entry);
        if (entry + 1 >= describe_at_least && pieces.back()->full()) {
            hand_over(false);
        }
    }
};

DirectoryScan::DirectoryScan() = default;
DirectoryScan::~DirectoryScan() = default;

int DirectoryScan::read(int directory_fd, EntryDetail describe, std::size_t expected_entries,
                        const StoredAttributeReader& reader, ListingEntries& entries) {
    readers_ = std::make_unique<Readers>();
    readers_->reader = &reader;
    readers_->directory_fd = directory_fd;
    readers_->describe = describe;
    readers_->entries = &entries;
    UniqueFd listed(::openat(directory_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listed.valid()) {
        return errno;
    }
    std::unique_ptr<DIR, CloseDirectory> dir(::fdopendir(listed.get()));
    if (!dir) {
        return errno;
    }
    listed.release();
    entries = ListingEntries{};
    entries.reserve(expected_entries);
    for (;;) {
        errno = 0;
        const dirent* found = ::readdir(dir.get());
        if (found == nullptr) {
            break;
        }
        std::string_view name = found->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const unsigned char type = entry_type(directory_fd, *found);
        if (type == DT_UNKNOWN) {
            continue;
        }
        const std::uint32_t entry = entries.add(name, type == DT_DIR, type == DT_LNK);
        // A link's facts are its target's, found when it is used.
        if (describe != EntryDetail::none && type != DT_LNK) {
            readers_->add(entries.host_name_text(entry), entry);
        }
    }
    if (errno != 0 && errno != ENOENT) {
        return errno;  // out of memory or descriptors in the middle of the read, say
    }
    if (describe != EntryDetail::none && entries.size() >= describe_at_least) {
        readers_->hand_over(true);
    }
    return 0;
}

EntryDetail DirectoryScan::finish(ListingEntries& entries) {
    if (!readers_ || !readers_->runs) {
        return EntryDetail::none;
    }
    readers_->runs->finish();
    readers_->entries = &entries;
    readers_->put_in_done(true);
    const EntryDetail detail = readers_->describe;
    readers_.reset();
    return detail;
}

}  // namespace ondrel::platform
