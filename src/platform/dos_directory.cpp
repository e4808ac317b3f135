// Host directory listings with DOS names and aliases.
#include "platform/dos_directory.hpp"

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
#include "platform/parallel_runs.hpp"

namespace ondrel::platform {

namespace {

// More directories than a session walks through; the least recently used goes first.
constexpr std::size_t cached_directory_limit = 64;

// Directories this large have their entries described on other threads while they are read.
constexpr std::size_t describe_at_least = 2048;
constexpr std::size_t entries_per_reader = 1024;
constexpr std::size_t most_readers = 8;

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

// The DOS names taken so far, as views of names kept elsewhere: open addressing over a
// power-of-two table, so that claiming thousands of names allocates nothing per name.
class ClaimedNames {
  public:
    explicit ClaimedNames(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2) {
            capacity <<= 1;
        }
        slots_.resize(capacity);
    }
    // False when the name is taken already.
    bool insert(std::string_view name) {
        if ((count_ + 1) * 2 > slots_.size()) {
            grow();
        }
        return place(name);
    }

  private:
    // An empty slot holds a view without data; a name is never empty.
    bool place(std::string_view name) {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = std::hash<std::string_view>{}(name)&mask;
        while (slots_[i].data() != nullptr) {
            if (slots_[i] == name) {
                return false;
            }
            i = (i + 1) & mask;
        }
        slots_[i] = name;
        ++count_;
        return true;
    }
    void grow() {
        std::vector<std::string_view> old = std::move(slots_);
        slots_.assign(old.size() * 2, std::string_view());
        count_ = 0;
        for (std::string_view name : old) {
            if (name.data() != nullptr) {
                place(name);
            }
        }
    }

    std::vector<std::string_view> slots_;
    std::size_t count_ = 0;
};

struct HostName {
    std::string name;
    bool is_directory = false;
    std::string link_target;
    AliasBasis basis;
    std::string dos_name;  // empty until assigned
};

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

const DirectoryEntry* DirectoryListing::find(std::string_view dos_name) const {
    auto it = entries_.find(dos_directory_form(dos_name));
    return it == entries_.end() ? nullptr : &it->second;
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
    std::vector<HostName> names;
    names.reserve(expected_entries);
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        HostName host;
        host.name = std::string(name);
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;  // gone already
            }
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
        if (type == DT_LNK) {
            // A link is followed only when it stays inside the drive; others do not exist
            // for DOS, so no path can leave the mapped directories through them.
            if (!resolve_link(join_host_path(host_directory, name), drive_root, host.link_target,
                              host.is_directory)) {
                continue;
            }
        } else {
            host.is_directory = type == DT_DIR;
        }
        names.push_back(std::move(host));
    }

    // The facts of the entries (links excepted) are read on other threads meanwhile; they
    // touch nothing but the host names and their own slots until finish().
    const bool describing = describe != EntryDetail::none && names.size() >= describe_at_least;
    std::vector<HostEntryFacts> facts(describing ? names.size() : 0);
    std::vector<std::uint8_t> found(facts.size(), 0);
    std::optional<BackgroundRuns> readers;
    if (describing) {
        readers.emplace(
            names.size(), entries_per_reader, most_readers,
            [&](std::size_t first, std::size_t last) {
                int own = last - first < names.size() ? reopen_directory(host_directory, fd) : -1;
                int at = own >= 0 ? own : fd;
                for (std::size_t i = first; i < last; ++i) {
                    if (!names[i].link_target.empty()) {
                        continue;
                    }
                    bool present = false;
                    if (describe == EntryDetail::full) {
                        present =
                            read_host_entry_facts(at, host_directory, names[i].name, facts[i]);
                    } else {
                        // The kind is known from the directory itself.
                        facts[i].is_directory = names[i].is_directory;
                        present = read_host_entry_stored(at, host_directory, names[i].name,
                                                         facts[i].stored);
                    }
                    found[i] = present ? 1 : 0;
                }
                if (own >= 0) {
                    ::close(own);
                }
            });
    }

    // Sorting first makes the names independent of the host's readdir order. What moves
    // while it is sorted is an index with the name's first eight bytes as one number (zeros
    // after a shorter name, which sorts first as it should); only names that begin alike
    // are compared in full.
    struct NameKey {
        std::uint64_t head = 0;
        std::uint32_t index = 0;
    };
    std::vector<NameKey> keys(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i].name;
        std::uint64_t head = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            head = (head << 8) | (b < name.size() ? static_cast<std::uint8_t>(name[b]) : 0U);
        }
        keys[i] = {head, static_cast<std::uint32_t>(i)};
    }
    std::sort(keys.begin(), keys.end(), [&names](const NameKey& a, const NameKey& b) {
        return a.head != b.head ? a.head < b.head : names[a.index].name < names[b.index].name;
    });
    std::vector<std::uint32_t> sorted(names.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        sorted[i] = keys[i].index;
    }
    for (HostName& host : names) {
        host.basis = alias_basis(host.name);
    }
    // The DOS names taken so far: views of the dos_name of their entries in names, which
    // stays where it is until the listing is built.
    ClaimedNames claimed(names.size());
    auto claim = [&claimed](HostName& host, std::string name) {
        host.dos_name = std::move(name);
        if (claimed.insert(host.dos_name)) {
            return true;
        }
        host.dos_name.clear();
        return false;
    };
    // Host names that are exactly a DOS name's spelling first, then other DOS names (lower
    // or mixed case); the later of two case twins is left for an alias.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::uint32_t i : sorted) {
            HostName& host = names[i];
            if (host.basis.needs_tail || !host.dos_name.empty()) {
                continue;
            }
            std::string name = basis_name(host.basis);
            if (pass == 0 && dos_name_to_host(name) != host.name) {
                continue;
            }
            claim(host, std::move(name));
        }
    }
    // Aliases issued by the read before go where they can be looked up.
    for (auto& [host_name, alias] : listing.new_aliases_) {
        listing.host_of_alias_.insert_or_assign(alias, host_name);
        listing.alias_of_host_.insert_or_assign(std::move(host_name), std::move(alias));
    }
    listing.new_aliases_.clear();
    // Aliases issued before keep their names while no real name has taken them.
    for (std::uint32_t i : sorted) {
        HostName& host = names[i];
        if (!host.dos_name.empty() || listing.alias_of_host_.empty()) {
            continue;
        }
        auto issued = listing.alias_of_host_.find(host.name);
        if (issued != listing.alias_of_host_.end()) {
            claim(host, issued->second);
        }
    }
    for (std::uint32_t i : sorted) {
        HostName& host = names[i];
        if (!host.dos_name.empty()) {
            continue;
        }
        // Names whose aliases begin alike share one counter.
        std::string key = alias_with_tail(host.basis, 1);
        unsigned& number = listing.next_number_[key];
        for (number = std::max(number, 1U); number < 10000000U; ++number) {
            std::string alias = alias_with_tail(host.basis, number);
            auto owner = listing.host_of_alias_.find(alias);
            if (owner != listing.host_of_alias_.end() && owner->second != host.name) {
                continue;  // promised to another host name
            }
            if (claim(host, std::move(alias))) {
                listing.new_aliases_.emplace_back(host.name, host.dos_name);
                break;
            }
        }
    }

    if (readers) {
        readers->finish();  // before the host names move into the listing
    }
    // The entries go into the map in its own order, each at its end.
    // They are put in order by their 11-byte forms packed into two numbers, which compare
    // as the forms do (byte by byte, unsigned).
    struct FormKey {
        std::uint64_t head = 0;  // bytes 0-7
        std::uint32_t tail = 0;  // bytes 8-10
        std::uint32_t index = 0;
    };
    std::vector<std::string> forms(names.size());
    std::vector<FormKey> order;
    order.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!names[i].dos_name.empty()) {  // else no alias was left (ten million similar names)
            forms[i] = dos_directory_form(names[i].dos_name);
            FormKey key;
            for (std::size_t b = 0; b < 11; ++b) {
                const auto byte = static_cast<std::uint8_t>(forms[i][b]);
                if (b < 8) {
                    key.head = (key.head << 8) | byte;
                } else {
                    key.tail = (key.tail << 8) | byte;
                }
            }
            key.index = static_cast<std::uint32_t>(i);
            order.push_back(key);
        }
    }
    std::sort(order.begin(), order.end(), [](const FormKey& a, const FormKey& b) {
        return a.head != b.head   ? a.head < b.head
               : a.tail != b.tail ? a.tail < b.tail
                                  : a.index < b.index;
    });
    listing.entries_.clear();
    for (const FormKey& key : order) {
        const std::uint32_t i = key.index;
        HostName& host = names[i];
        auto added = listing.entries_.emplace_hint(
            listing.entries_.end(), std::move(forms[i]),
            DirectoryEntry{std::move(host.name), std::move(host.dos_name), host.is_directory,
                           std::move(host.link_target), std::nullopt});
        if (describing && found[i] != 0) {
            added->second.facts = facts[i];
        }
    }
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
    std::string form = dos_directory_form(entry.dos_name);
    it->second.entries_.insert_or_assign(std::move(form), std::move(entry));
    remember_identity(host_directory);
}

void DirectoryCache::note_removed(const std::string& host_directory, std::string_view dos_name) {
    auto it = listings_.find(host_directory);
    if (it == listings_.end()) {
        return;
    }
    it->second.entries_.erase(dos_directory_form(dos_name));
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
