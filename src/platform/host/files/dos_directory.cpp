// Host directory listings with DOS names and aliases, in DOS name order.
#include "platform/host/files/dos_directory.hpp"

#include <algorithm>

#include "platform/dos_names.hpp"
#include "platform/host/files/dos_name_assignment.hpp"
#include "platform/host/files/dos_name_holder.hpp"
#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

namespace {

// More directories than a session walks through; the least recently used goes first.
constexpr std::size_t cached_directory_limit = 64;

// A directory this large (in the host's bytes: some hundreds of entries on ext4) is not read
// whole for one name whose holder a few looks at the host find; a smaller one is read and
// kept, as the next name asked for is likely in it too.
constexpr off_t spelled_lookup_bytes = off_t{16} * 1024;

// The entry that holds dos_name as its own name, when one look at the host finds it.
bool find_by_spelling(int directory_fd, std::string_view dos_name, DirectoryEntry& entry) {
    std::string host_name;
    struct stat info {};
    if (!find_own_name_holder(directory_fd, dos_name, host_name, info)) {
        return false;
    }
    entry = DirectoryEntry{};
    entry.host_name = std::move(host_name);
    entry.dos_name = std::string(dos_name);
    entry.is_link = S_ISLNK(info.st_mode);
    entry.is_directory = S_ISDIR(info.st_mode);
    return true;
}

}  // namespace

DirectoryListing::FormKey DirectoryListing::key_of(std::string_view dos_name) {
    // The form's bytes packed straight from its fields, blank padded, with no copy between.
    const auto [base, extension] = dos_form_fields(dos_name);
    auto byte_of = [](std::string_view field, std::size_t b) {
        return b < field.size() ? static_cast<std::uint8_t>(field[b]) : std::uint8_t{' '};
    };
    FormKey key;
    for (std::size_t b = 0; b < 8; ++b) {
        key.head = (key.head << 8) | byte_of(base, b);
    }
    for (std::size_t b = 0; b < 3; ++b) {
        key.tail = (key.tail << 8) | byte_of(extension, b);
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
    auto it = std::lower_bound(
        order_.begin(), order_.end(), key,
        [this](std::uint32_t slot, FormKey wanted) { return slot_key(slot) < wanted; });
    return it != order_.end() && slot_key(*it) == key
               ? static_cast<std::size_t>(it - order_.begin())
               : no_slot;
}

const DirectoryEntry* DirectoryListing::find(std::string_view dos_name) const {
    const FormKey key = key_of(dos_name);
    if (std::size_t slot = slot_of(key); slot != no_slot) {
        const std::uint32_t index = order_[slot];
        if ((index & removed_bit) != 0) {
            return nullptr;
        }
        found_ = entries_.entry(index);
        return &found_;
    }
    auto added = added_.find(key);
    if (added == added_.end()) {
        return nullptr;
    }
    found_ = entries_.entry(added->second);
    return &found_;
}

void DirectoryListing::settle_alias(std::uint32_t index) {
    if (!alias_pending_[index]) {
        return;
    }
    alias_pending_[index] = false;
    const std::string dos_name(entries_.dos_name(index));
    const std::string host_name(entries_.host_name(index));
    host_of_alias_.insert_or_assign(dos_name, host_name);
    alias_of_host_.insert_or_assign(host_name, dos_name);
}

void DirectoryListing::settle_aliases() {
    for (std::uint32_t i = 0; i < alias_pending_.size(); ++i) {
        settle_alias(i);
    }
}

void DirectoryListing::add(const DirectoryEntry& entry) {
    const FormKey key = key_of(entry.dos_name);
    auto index = static_cast<std::uint32_t>(entries_.size());
    // A name there already is replaced; one removed before takes its old slot back.
    std::uint32_t* place = nullptr;
    if (std::size_t slot = slot_of(key); slot != no_slot) {
        place = &order_[slot];
    } else if (auto added = added_.find(key); added != added_.end()) {
        place = &added->second;
    }
    if (place != nullptr && (*place & removed_bit) == 0) {
        settle_alias(*place);
        entries_.replace(*place, entry);
        return;
    }
    entries_.add(entry);
    alias_pending_.push_back(false);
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
        if ((order_[slot] & removed_bit) != 0) {
            return;
        }
        // The entry keeps its DOS name: it is its slot's key.
        index = order_[slot];
        order_[slot] |= removed_bit;
    } else if (auto added = added_.find(key); added != added_.end()) {
        index = added->second;
        added_.erase(added);
        entries_.clear(index);
    }
    if (index == removed) {
        return;
    }
    settle_alias(index);  // an alias stays promised to its host name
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
    ListingEntries entries;
    std::vector<bool> pending;
    std::vector<std::uint32_t> order;
    const std::size_t live = entries_.size() - unused_entries_;
    entries.reserve(live);
    pending.reserve(live);
    order.reserve(live);
    for_each_index([&](std::uint32_t index) {
        order.push_back(static_cast<std::uint32_t>(entries.size()));
        entries.add(entries_.entry(index));
        pending.push_back(alias_pending_[index]);
    });
    entries_ = std::move(entries);
    alias_pending_ = std::move(pending);
    order_ = std::move(order);
    added_.clear();
    unused_entries_ = 0;
}

const DirectoryListing* DirectoryCache::listing(const std::string& key, int directory_fd,
                                                int& error_number, EntryDetail describe) {
    ObjectStat found = stat_descriptor(directory_fd);
    if (!found.ok()) {
        error_number = found.error_number;
        return nullptr;
    }
    return listing_now(key, directory_fd, found.info, describe, error_number);
}

const DirectoryEntry* DirectoryCache::find_entry(const std::string& key, int directory_fd,
                                                 std::string_view dos_name, int& error_number) {
    ObjectStat found = stat_descriptor(directory_fd);
    if (!found.ok()) {
        error_number = found.error_number;
        return nullptr;
    }
    if (S_ISDIR(found.info.st_mode) && found.info.st_size >= spelled_lookup_bytes) {
        auto it = listings_.find(key);
        const bool fresh = it != listings_.end() && it->second.read_ &&
                           it->second.identity_ == directory_identity(found.info);
        if (!fresh && find_by_spelling(directory_fd, dos_name, spelled_)) {
            if (it != listings_.end()) {
                // Left stale, the listing is read again at its next use; its aliases stay.
                it->second.read_ = false;
            }
            error_number = 0;
            return &spelled_;
        }
    }
    const DirectoryListing* listing =
        listing_now(key, directory_fd, found.info, EntryDetail::none, error_number);
    return listing == nullptr ? nullptr : listing->find(dos_name);
}

const DirectoryListing* DirectoryCache::listing_now(const std::string& key, int directory_fd,
                                                    const struct stat& info, EntryDetail describe,
                                                    int& error_number) {
    if (!S_ISDIR(info.st_mode)) {
        error_number = ENOTDIR;
        return nullptr;
    }
    const DirectoryIdentity identity = directory_identity(info);
    auto it = listings_.find(key);
    if (it == listings_.end()) {
        if (listings_.size() >= cached_directory_limit) {
            auto oldest = std::min_element(listings_.begin(), listings_.end(),
                                           [](const auto& a, const auto& b) {
                                               return a.second.last_used_ < b.second.last_used_;
                                           });
            listings_.erase(oldest);
        }
        it = listings_.emplace(key, DirectoryListing{}).first;
    }
    DirectoryListing& listing = it->second;
    listing.last_used_ = ++clock_;
    listing.fresh_detail_ = EntryDetail::none;
    if (!listing.read_ || !(listing.identity_ == identity)) {
        // The directory's size in bytes hints at its number of entries (32 to 64 bytes each
        // on ext4 and smaller elsewhere). The guess errs on the high side, where it costs only
        // untouched memory, so that a large directory is read without the vector moving; the
        // vector still grows past a wrong one.
        std::size_t expected = std::min<std::size_t>(
            std::max<std::size_t>(listing.entries_.size(),
                                  static_cast<std::size_t>(info.st_size) / 32),
            std::size_t{1} << 20);
        read_directory(listing, directory_fd, expected, describe, error_number);
        if (error_number != 0) {
            listings_.erase(it);
            return nullptr;
        }
        listing.identity_ = identity;
        listing.read_ = true;
    }
    error_number = 0;
    return &listing;
}

void DirectoryCache::read_directory(DirectoryListing& listing, int directory_fd,
                                    std::size_t expected_entries, EntryDetail describe,
                                    int& error_number) {
    ListingEntries entries;
    DirectoryScan scan;
    error_number = scan.read(directory_fd, describe, expected_entries, stored_reader_, entries);
    if (error_number != 0) {
        return;
    }
    // The aliases the read before issued are looked up now, while the facts are still being
    // read (the readers touch nothing but their own pieces).
    listing.settle_aliases();
    std::vector<bool> new_alias = assign_dos_names(entries, listing.alias_of_host_,
                                                   listing.host_of_alias_, listing.next_number_);
    std::vector<std::uint32_t> order = DirectoryListing::key_order(entries);
    listing.fresh_detail_ = scan.finish(entries);
    listing.alias_pending_ = std::move(new_alias);
    // The guess at the number of entries may have been far too high for a small directory.
    entries.trim();
    listing.entries_ = std::move(entries);
    listing.order_ = std::move(order);
    listing.added_.clear();
    listing.unused_entries_ = listing.entries_.size() - listing.order_.size();
}

void DirectoryCache::remember_identity(const std::string& key, int directory_fd) {
    auto it = listings_.find(key);
    if (it == listings_.end()) {
        return;
    }
    ObjectStat found = stat_descriptor(directory_fd);
    if (!found.ok() || !it->second.read_ || found.info.st_dev != it->second.identity_.device ||
        found.info.st_ino != it->second.identity_.inode) {
        listings_.erase(it);
        return;
    }
    it->second.identity_ = directory_identity(found.info);
}

void DirectoryCache::note_added(const std::string& key, int directory_fd,
                                const DirectoryEntry& entry) {
    auto it = listings_.find(key);
    if (it == listings_.end() || !it->second.read_) {
        return;  // none, or one to be read again anyway
    }
    it->second.add(entry);
    remember_identity(key, directory_fd);
}

void DirectoryCache::note_removed(const std::string& key, int directory_fd,
                                  std::string_view dos_name) {
    auto it = listings_.find(key);
    if (it == listings_.end() || !it->second.read_) {
        return;  // none, or one to be read again anyway
    }
    it->second.remove(dos_name);
    remember_identity(key, directory_fd);
}

void DirectoryCache::note_many_removed(const std::string& key) {
    auto it = listings_.find(key);
    if (it != listings_.end()) {
        it->second.read_ = false;
    }
}

void DirectoryCache::leave_for_exit() {
    // Freeing tens of thousands of small blocks one by one costs the end of a run milliseconds.
    static auto* const left = new std::unordered_map<std::string, DirectoryListing>();
    left->merge(listings_);  // moves the nodes themselves; a path kept already stays here
}

}  // namespace ondrel::platform
