// Host directory listings with DOS names and aliases.
#include "platform/host/dos_directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dos_names.hpp"
#include "platform/host/parallel_runs.hpp"

namespace ondrel::platform {

namespace {

// More directories than a session walks through; the least recently used goes first.
constexpr std::size_t cached_directory_limit = 64;

// The facts of a large directory's entries are read on other threads in pieces of this many
// entries; a directory of at least one piece has them read while it is read itself.
constexpr std::size_t facts_piece_size = 256;
constexpr std::size_t describe_at_least = facts_piece_size;
constexpr std::size_t most_readers = 4;

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool inside_root(const std::string& path, const std::string& root) {
    if (root == "/") {
        return true;
    }
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                            path[root.size()] == '/');
}

// The real path of a link's target when it stays inside the drive root.
bool resolve_link(const std::string& link_path, const std::string& root, std::string& target,
                  bool& is_directory) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(link_path.c_str(), nullptr),
                                                     &std::free);
    if (!real) {
        return false;  // dangling or looping
    }
    std::string path = real.get();
    if (!inside_root(path, root)) {
        return false;
    }
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return false;
    }
    target = path;
    is_directory = S_ISDIR(info.st_mode);
    return true;
}

// The DOS names taken so far, as the numbers of the entries whose dos_name holds them: open
// addressing over a power-of-two table kept at most three quarters full, so that claiming
// thousands of names allocates nothing per name.
class ClaimedNames {
  public:
    ClaimedNames(const std::vector<DirectoryEntry>& entries, std::size_t expected)
        : entries_(entries) {
        std::size_t capacity = 16;
        while (capacity * 3 < expected * 4) {
            capacity <<= 1;
        }
        slots_.assign(capacity, empty);
    }
    // False when another entry has the name already.
    bool insert(std::uint32_t entry) {
        if ((count_ + 1) * 4 > slots_.size() * 3) {
            grow();
        }
        return place(entry);
    }

  private:
    static constexpr std::uint32_t empty = 0xFFFFFFFFU;

    bool place(std::uint32_t entry) {
        const std::string& name = entries_[entry].dos_name;
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = std::hash<std::string_view>{}(name)&mask;
        while (slots_[i] != empty) {
            if (entries_[slots_[i]].dos_name == name) {
                return false;
            }
            i = (i + 1) & mask;
        }
        slots_[i] = entry;
        ++count_;
        return true;
    }
    void grow() {
        std::vector<std::uint32_t> old = std::move(slots_);
        slots_.assign(old.size() * 2, empty);
        count_ = 0;
        for (std::uint32_t entry : old) {
            if (entry != empty) {
                place(entry);
            }
        }
    }

    const std::vector<DirectoryEntry>& entries_;
    std::vector<std::uint32_t> slots_;
    std::size_t count_ = 0;
};

// The names of a run of entries whose facts a reader thread reads, and what it found.
struct FactsPiece {
    static constexpr std::size_t capacity = facts_piece_size;
    std::string names;                   // each ended by a zero byte
    std::vector<std::uint32_t> starts;   // where each begins in names
    std::vector<std::uint32_t> entries;  // the entry each is the name of
    std::vector<HostEntryFacts> facts;
    std::vector<std::uint8_t> found;  // 0: the entry was gone

    void add(std::string_view name, std::uint32_t entry) {
        starts.push_back(static_cast<std::uint32_t>(names.size()));
        names.append(name);
        names.push_back('\0');
        entries.push_back(entry);
    }
};

// Sorts entry indices by their host names, as the names compare byte by byte: by eight bytes
// at a time, a run that agrees on them by the next eight, so that names which begin alike
// (thousands of "quarterly report N" say) are never compared whole.
void sort_by_host_name(std::vector<std::uint32_t>& indices,
                       const std::vector<DirectoryEntry>& entries) {
    struct Key {
        std::uint64_t chunk = 0;
        std::uint32_t index = 0;
    };
    struct Run {
        std::size_t first = 0;
        std::size_t last = 0;
        std::size_t depth = 0;
    };
    std::vector<Key> keys(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        keys[i].index = indices[i];
    }
    std::vector<Run> runs{{0, keys.size(), 0}};
    while (!runs.empty()) {
        const Run run = runs.back();
        runs.pop_back();
        for (std::size_t i = run.first; i < run.last; ++i) {
            const std::string& name = entries[keys[i].index].host_name;
            std::uint64_t chunk = 0;
            for (std::size_t b = run.depth; b < run.depth + 8; ++b) {
                chunk = (chunk << 8) | (b < name.size() ? static_cast<std::uint8_t>(name[b]) : 0U);
            }
            keys[i].chunk = chunk;
        }
        std::sort(keys.begin() + static_cast<std::ptrdiff_t>(run.first),
                  keys.begin() + static_cast<std::ptrdiff_t>(run.last),
                  [](const Key& a, const Key& b) { return a.chunk < b.chunk; });
        // Names agree on a chunk only when none of them ended inside it (a name holds no
        // zero byte), so a run of them goes on to the next eight bytes.
        for (std::size_t i = run.first; i < run.last;) {
            std::size_t j = i + 1;
            while (j < run.last && keys[j].chunk == keys[i].chunk) {
                ++j;
            }
            if (j - i > 1 && (keys[i].chunk & 0xFFU) != 0) {
                runs.push_back({i, j, run.depth + 8});
            }
            i = j;
        }
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        indices[i] = keys[i].index;
    }
}

// The DOS names of freshly read entries. Host names that are exactly a DOS name's spelling
// take it (no two can want the same one); then other valid DOS names (lower or mixed case)
// in host-name order, so that of two case twins the first keeps the name; then the aliases
// issued before, while no real name has taken them; then new aliases in host-name order.
// Each entry's dos_name is set (left empty when no name was left); the result marks the
// entries given an alias by this read.
std::vector<std::uint8_t> assign_dos_names(
    std::vector<DirectoryEntry>& entries,
    const std::unordered_map<std::string, std::string>& alias_of_host,
    const std::unordered_map<std::string, std::string>& host_of_alias,
    std::unordered_map<std::string, unsigned>& next_number) {
    const std::size_t count = entries.size();
    std::vector<std::uint8_t> new_alias(count, 0);
    ClaimedNames claimed(entries, count);
    auto claim = [&](std::uint32_t i, std::string name) {
        entries[i].dos_name = std::move(name);
        if (claimed.insert(i)) {
            return true;
        }
        entries[i].dos_name.clear();
        return false;
    };
    // The bases of the entries that did not take their own spelling.
    std::vector<AliasBasis> bases;
    std::vector<std::uint32_t> basis_of(count, 0);
    std::vector<std::uint32_t> other_case;
    std::vector<std::uint32_t> unnamed;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string& host_name = entries[i].host_name;
        AliasBasis basis = alias_basis(host_name);
        if (!basis.needs_tail) {
            std::string name = basis_name(basis);
            // A name with no byte above 7Eh is its own host spelling.
            const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
                return static_cast<std::uint8_t>(c) < 0x7F;
            });
            if ((plain ? name == host_name : dos_name_to_host(name) == host_name) &&
                claim(i, std::move(name))) {
                continue;
            }
        }
        basis_of[i] = static_cast<std::uint32_t>(bases.size());
        (basis.needs_tail ? unnamed : other_case).push_back(i);
        bases.push_back(std::move(basis));
    }
    sort_by_host_name(other_case, entries);
    for (std::uint32_t i : other_case) {
        if (!claim(i, basis_name(bases[basis_of[i]]))) {
            unnamed.push_back(i);
        }
    }
    if (!alias_of_host.empty()) {
        std::erase_if(unnamed, [&](std::uint32_t i) {
            auto issued = alias_of_host.find(entries[i].host_name);
            return issued != alias_of_host.end() && claim(i, issued->second);
        });
    }
    sort_by_host_name(unnamed, entries);
    // Names whose aliases begin alike share one counter, found by the alias with tail 1 (the
    // base's first six characters and the extension). In host-name order such names mostly
    // follow each other, so the counter of the name before serves while those agree.
    const AliasBasis* counter_basis = nullptr;
    unsigned* counter = nullptr;
    for (std::uint32_t i : unnamed) {
        const AliasBasis& basis = bases[basis_of[i]];
        if (counter == nullptr || basis.extension != counter_basis->extension ||
            basis.base.compare(0, 6, counter_basis->base, 0, 6) != 0) {
            counter = &next_number[alias_with_tail(basis, 1)];
            counter_basis = &basis;
        }
        unsigned& number = *counter;
        for (number = std::max(number, 1U); number < 10000000U; ++number) {
            std::string alias = alias_with_tail(basis, number);
            if (!host_of_alias.empty()) {
                auto owner = host_of_alias.find(alias);
                if (owner != host_of_alias.end() && owner->second != entries[i].host_name) {
                    continue;  // promised to another host name
                }
            }
            if (claim(i, std::move(alias))) {
                new_alias[i] = 1;
                break;
            }
        }
    }
    return new_alias;
}

}  // namespace

int reopen_directory(const std::string& path, int directory_fd) {
    struct stat known {};
    if (directory_fd < 0 || ::fstat(directory_fd, &known) != 0) {
        return -1;
    }
    int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat info {};
    if (fd >= 0 &&
        (::fstat(fd, &info) != 0 || info.st_dev != known.st_dev || info.st_ino != known.st_ino)) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

std::string join_host_path(const std::string& directory, std::string_view name) {
    std::string path = directory;
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    path.append(name);
    return path;
}

std::string entry_host_path(const std::string& directory, const DirectoryEntry& entry) {
    return entry.link_target.empty() ? join_host_path(directory, entry.host_name)
                                     : entry.link_target;
}

bool DirectoryListing::Identity::operator==(const Identity& other) const {
    return device == other.device && inode == other.inode && same_time(modified, other.modified) &&
           same_time(changed, other.changed);
}

DirectoryListing::FormKey DirectoryListing::key_of(std::string_view dos_name) {
    const std::string form = dos_directory_form(dos_name);
    FormKey key;
    for (std::size_t b = 0; b < 11; ++b) {
        const auto byte = static_cast<std::uint8_t>(form[b]);
        if (b < 8) {
            key.head = (key.head << 8) | byte;
        } else {
            key.tail = (key.tail << 8) | byte;
        }
    }
    return key;
}

std::array<char, 11> DirectoryListing::form_of(FormKey key) {
    std::array<char, 11> form{};
    for (std::size_t b = 0; b < 8; ++b) {
        form[b] = static_cast<char>((key.head >> (8 * (7 - b))) & 0xFFU);
    }
    for (std::size_t b = 0; b < 3; ++b) {
        form[8 + b] = static_cast<char>((key.tail >> (8 * (2 - b))) & 0xFFU);
    }
    return form;
}

std::size_t DirectoryListing::slot_of(FormKey key) const {
    auto it = std::lower_bound(order_.begin(), order_.end(), key,
                               [](const Slot& slot, FormKey wanted) { return slot.key < wanted; });
    return it != order_.end() && it->key == key ? static_cast<std::size_t>(it - order_.begin())
                                                : no_slot;
}

const DirectoryEntry* DirectoryListing::find(std::string_view dos_name) const {
    const FormKey key = key_of(dos_name);
    if (std::size_t slot = slot_of(key); slot != no_slot) {
        const std::uint32_t index = order_[slot].entry;
        return index == removed ? nullptr : &entries_[index];
    }
    auto added = added_.find(key);
    return added == added_.end() ? nullptr : &entries_[added->second];
}

void DirectoryListing::settle_alias(std::uint32_t index) {
    if (alias_pending_[index] == 0) {
        return;
    }
    alias_pending_[index] = 0;
    const DirectoryEntry& entry = entries_[index];
    host_of_alias_.insert_or_assign(entry.dos_name, entry.host_name);
    alias_of_host_.insert_or_assign(entry.host_name, entry.dos_name);
}

void DirectoryListing::settle_aliases() {
    for (std::uint32_t i = 0; i < alias_pending_.size(); ++i) {
        settle_alias(i);
    }
}

void DirectoryListing::add(DirectoryEntry entry) {
    const FormKey key = key_of(entry.dos_name);
    auto index = static_cast<std::uint32_t>(entries_.size());
    // A name there already is replaced; one removed before takes its old slot back.
    std::uint32_t* place = nullptr;
    if (std::size_t slot = slot_of(key); slot != no_slot) {
        place = &order_[slot].entry;
    } else if (auto added = added_.find(key); added != added_.end()) {
        place = &added->second;
    }
    if (place != nullptr && *place != removed) {
        settle_alias(*place);
        entries_[*place] = std::move(entry);
        return;
    }
    entries_.push_back(std::move(entry));
    alias_pending_.push_back(0);
    if (place != nullptr) {
        *place = index;  // the slot is in use again
    } else {
        added_.emplace(key, index);
    }
    compact_if_worth_it();
}

void DirectoryListing::remove(std::string_view dos_name) {
    const FormKey key = key_of(dos_name);
    std::uint32_t index = removed;
    if (std::size_t slot = slot_of(key); slot != no_slot) {
        index = order_[slot].entry;
        order_[slot].entry = removed;
    } else if (auto added = added_.find(key); added != added_.end()) {
        index = added->second;
        added_.erase(added);
    }
    if (index == removed) {
        return;
    }
    settle_alias(index);  // an alias stays promised to its host name
    entries_[index] = DirectoryEntry{};
    ++unused_entries_;
    compact_if_worth_it();
}

void DirectoryListing::compact_if_worth_it() {
    // Each compaction follows at least half as many changes as it moves entries, so a run of
    // changes stays linear.
    const std::size_t changes = unused_entries_ + added_.size();
    if (changes < 64 || changes * 2 < entries_.size()) {
        return;
    }
    std::vector<DirectoryEntry> entries;
    std::vector<std::uint8_t> pending;
    std::vector<Slot> order;
    const std::size_t live = entries_.size() - unused_entries_;
    entries.reserve(live);
    pending.reserve(live);
    order.reserve(live);
    for_each_index([&](FormKey key, std::uint32_t index) {
        order.push_back({key, static_cast<std::uint32_t>(entries.size())});
        entries.push_back(std::move(entries_[index]));
        pending.push_back(alias_pending_[index]);
    });
    entries_ = std::move(entries);
    alias_pending_ = std::move(pending);
    order_ = std::move(order);
    added_.clear();
    unused_entries_ = 0;
}

const DirectoryListing* DirectoryCache::listing(const std::string& host_directory,
                                                const std::string& drive_root, int& error_number,
                                                EntryDetail describe) {
    struct stat info {};
    if (::stat(host_directory.c_str(), &info) != 0) {
        error_number = errno;
        return nullptr;
    }
    if (!S_ISDIR(info.st_mode)) {
        error_number = ENOTDIR;
        return nullptr;
    }
    DirectoryListing::Identity identity{info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};
    auto it = listings_.find(host_directory);
    if (it == listings_.end()) {
        if (listings_.size() >= cached_directory_limit) {
            auto oldest = std::min_element(listings_.begin(), listings_.end(),
                                           [](const auto& a, const auto& b) {
                                               return a.second.last_used_ < b.second.last_used_;
                                           });
            listings_.erase(oldest);
        }
        it = listings_.emplace(host_directory, DirectoryListing{}).first;
        it->second.identity_.inode = 0;
    }
    DirectoryListing& listing = it->second;
    listing.last_used_ = ++clock_;
    listing.fresh_detail_ = EntryDetail::none;
    if (listing.identity_.inode == 0 || !(listing.identity_ == identity)) {
        // The directory's size in bytes hints at its number of entries (32 to 64 bytes each
        // on ext4 and smaller elsewhere). The guess errs on the high side, where it costs only
        // untouched memory; the vector still grows past a wrong one.
        std::size_t expected = std::min<std::size_t>(
            std::max<std::size_t>(listing.entries_.size(),
                                  static_cast<std::size_t>(info.st_size) / 32),
            std::size_t{1} << 16);
        EntryDetail described =
            read_directory(listing, host_directory, drive_root, expected, describe, error_number);
        if (error_number != 0) {
            listings_.erase(it);
            return nullptr;
        }
        listing.fresh_detail_ = described;
        listing.identity_ = identity;
    }
    error_number = 0;
    return &listing;
}

EntryDetail DirectoryCache::read_directory(DirectoryListing& listing,
                                           const std::string& host_directory,
                                           const std::string& drive_root,
                                           std::size_t expected_entries, EntryDetail describe,
                                           int& error_number) {
    error_number = 0;
    int fd = ::open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error_number = errno;
        return EntryDetail::none;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        error_number = errno;
        ::close(fd);
        return EntryDetail::none;
    }
    // Closed last: the threads that read the entries' facts look them up relative to it.
    struct CloseDirectory {
        void operator()(DIR* open) const { ::closedir(open); }
    };
    std::unique_ptr<DIR, CloseDirectory> open_directory(dir);

    // The facts of a large directory's entries (links excepted) are read on other threads
    // while the directory is still being read and the DOS names worked out: each piece of
    // names goes to them as soon as it is full.
    std::vector<std::unique_ptr<FactsPiece>> pieces;
    std::optional<StreamedRuns<FactsPiece>> readers;
    auto read_facts = [&](FactsPiece& piece) {
        int own = reopen_directory(host_directory, fd);
        int at = own >= 0 ? own : fd;
        const std::size_t count = piece.entries.size();
        piece.facts.assign(count, HostEntryFacts{});
        piece.found.assign(count, 0);
        for (std::size_t k = 0; k < count; ++k) {
            const char* name = piece.names.data() + piece.starts[k];
            const bool present =
                describe == EntryDetail::full
                    ? stored_reader_.read_host_entry_facts(at, host_directory, name, piece.facts[k])
                    : stored_reader_.read_host_entry_stored(at, host_directory, name,
                                                            piece.facts[k].stored);
            piece.found[k] = present ? 1 : 0;
        }
        if (own >= 0) {
            ::close(own);
        }
    };
    // Hands the pieces made so far to the readers (started with the first): the full ones,
    // or all of them once the directory has been read.
    std::size_t handed_over = 0;
    auto hand_over = [&](bool all) {
        if (!readers) {
            readers.emplace(most_readers, read_facts);
        }
        while (handed_over < pieces.size() &&
               (all || pieces[handed_over]->entries.size() == FactsPiece::capacity)) {
            readers->put(*pieces[handed_over++]);
        }
    };

    std::vector<DirectoryEntry> entries;
    entries.reserve(expected_entries);
    while (dirent* found = ::readdir(dir)) {
        std::string_view name = found->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        DirectoryEntry entry;
        entry.host_name = std::string(name);
        unsigned char type = found->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(fd, found->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;  // gone already
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_LNK) {
            // A link is followed only when it stays inside the drive; others do not exist
            // for DOS, so no path can leave the mapped directories through them.
            if (!resolve_link(join_host_path(host_directory, name), drive_root, entry.link_target,
                              entry.is_directory)) {
                continue;
            }
        } else {
            entry.is_directory = type == DT_DIR;
        }
        if (describe != EntryDetail::none && entry.link_target.empty()) {
            if (pieces.empty() || pieces.back()->entries.size() == FactsPiece::capacity) {
                pieces.push_back(std::make_unique<FactsPiece>());
            }
            pieces.back()->add(name, static_cast<std::uint32_t>(entries.size()));
            if (entries.size() + 1 >= describe_at_least &&
                pieces.back()->entries.size() == FactsPiece::capacity) {
                hand_over(false);
            }
        }
        entries.push_back(std::move(entry));
    }
    const bool describing = describe != EntryDetail::none && entries.size() >= describe_at_least;
    if (describing) {
        hand_over(true);
    }

    // The aliases the read before issued are looked up now.
    listing.settle_aliases();
    std::vector<std::uint8_t> new_alias = assign_dos_names(
        entries, listing.alias_of_host_, listing.host_of_alias_, listing.next_number_);

    // The entries are put in order by their packed directory forms (meanwhile the readers
    // may still be at work: they touch nothing but their pieces).
    std::vector<DirectoryListing::Slot> order;
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].dos_name.empty()) {  // else no alias was left (ten million similar)
            order.push_back(
                {DirectoryListing::key_of(entries[i].dos_name), static_cast<std::uint32_t>(i)});
        }
    }
    std::sort(order.begin(), order.end(),
              [](const DirectoryListing::Slot& a, const DirectoryListing::Slot& b) {
                  return a.key != b.key ? a.key < b.key : a.entry < b.entry;
              });
    // Two DOS names with one form cannot arise; should they, the first stands.
    order.erase(std::unique(order.begin(), order.end(),
                            [](const DirectoryListing::Slot& a, const DirectoryListing::Slot& b) {
                                return a.key == b.key;
                            }),
                order.end());
    if (readers) {
        readers->finish();
    }
    for (const std::unique_ptr<FactsPiece>& piece : pieces) {
        if (!describing) {
            break;
        }
        for (std::size_t k = 0; k < piece->entries.size(); ++k) {
            if (piece->found[k] != 0) {
                DirectoryEntry& entry = entries[piece->entries[k]];
                entry.facts = piece->facts[k];
                if (describe == EntryDetail::stored_attribute) {
                    entry.facts->is_directory = entry.is_directory;  // known from the directory
                }
            }
        }
    }
    listing.alias_pending_ = std::move(new_alias);
    // The guess at the number of entries may have been far too high for a small directory.
    if (entries.capacity() > 2 * entries.size() + 16) {
        entries.shrink_to_fit();
    }
    listing.entries_ = std::move(entries);
    listing.order_ = std::move(order);
    listing.added_.clear();
    listing.unused_entries_ = listing.entries_.size() - listing.order_.size();
    return describing ? describe : EntryDetail::none;
}

void DirectoryCache::remember_identity(const std::string& host_directory) {
    auto it = listings_.find(host_directory);
    if (it == listings_.end()) {
        return;
    }
    // The directory this call found at the path is the one held open, when it is: its new
    // times are read from the descriptor, without walking the path again.
    const DirectoryListing::Identity& known = it->second.identity_;
    bool held = open_fd_ >= 0 && open_path_ == host_directory && known.inode != 0 &&
                open_device_ == known.device && open_inode_ == known.inode;
    struct stat info {};
    if ((held ? ::fstat(open_fd_, &info) : ::stat(host_directory.c_str(), &info)) != 0) {
        listings_.erase(it);
        return;
    }
    it->second.identity_ = {info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};
}

void DirectoryCache::note_added(const std::string& host_directory, DirectoryEntry entry) {
    auto it = listings_.find(host_directory);
    if (it == listings_.end()) {
        return;
    }
    it->second.add(std::move(entry));
    remember_identity(host_directory);
}

void DirectoryCache::note_removed(const std::string& host_directory, std::string_view dos_name) {
    auto it = listings_.find(host_directory);
    if (it == listings_.end()) {
        return;
    }
    it->second.remove(dos_name);
    remember_identity(host_directory);
}

}  // namespace ondrel::platform

namespace ondrel::platform {

DirectoryCache::~DirectoryCache() {
    close_directory();
}

void DirectoryCache::close_directory() {
    if (open_fd_ >= 0) {
        ::close(open_fd_);
    }
    open_fd_ = -1;
    open_path_.clear();
}

int DirectoryCache::directory_fd(const std::string& host_directory) {
    auto it = listings_.find(host_directory);
    if (it == listings_.end() || it->second.identity_.inode == 0) {
        return -1;
    }
    const DirectoryListing::Identity& known = it->second.identity_;
    if (open_fd_ >= 0 && open_path_ == host_directory && open_device_ == known.device &&
        open_inode_ == known.inode) {
        return open_fd_;
    }
    close_directory();
    int fd = ::open(host_directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;  // out of descriptors, say: the callers use full paths
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_dev != known.device || info.st_ino != known.inode) {
        ::close(fd);  // replaced since the listing was checked
        return -1;
    }
    open_fd_ = fd;
    open_path_ = host_directory;
    open_device_ = info.st_dev;
    open_inode_ = info.st_ino;
    return fd;
}

void DirectoryCache::leave_for_exit() {
    close_directory();
    static auto* const left = new std::unordered_map<std::string, DirectoryListing>();
    left->merge(listings_);  // moves the nodes themselves; a path kept already stays here
}

void DirectoryCache::forget(const std::string& host_directory) {
    auto it = listings_.find(host_directory);
    if (it != listings_.end()) {
        it->second.identity_.inode = 0;  // keeps the aliases issued, reads the entries again
    }
}

}  // namespace ondrel::platform
