// The DOS view of host directories: every entry with the DOS name it is known by (its own
// name when that is a valid 8.3 name, else a BASE~N.EXT alias), in DOS name order, found by
// DOS name in logarithmic time. Listings are cached per directory and read again when the
// directory has changed on the host; this layer's own creates, deletes and renames update
// them in place, so that a long run of deletes stays linear. A listing holds names only:
// where a link leads is never kept, but found each time it is used.
//
// Aliases: an alias, once issued for a host name, is kept for it for the life of the cache and
// never handed to another host name, so a name shown by a search can never come to mean a
// different file (see dos_name_assignment.hpp for who gets which name).
//
// A change is seen by the directory's modification and change times. On a file system whose
// time stamps are coarser than the gap between two changes (a host change in the same clock
// tick as one of ours, on file systems without fine-grained stamps), the host change is seen
// only with the directory's next change.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/host/files/directory_scan.hpp"
#include "platform/host/files/listing_entries.hpp"

namespace ondrel::platform {

class DirectoryListing {
  public:
    // The entry found holds until the next find() on this listing.
    const DirectoryEntry* find(std::string_view dos_name) const;
    // Calls visit(form, index) for every entry in DOS name order, form being the entry's
    // 11-byte directory form and index its number in entries().
    template <typename Visit>
    void for_each(Visit&& visit) const;
    // Calls visit(index) for every entry in DOS name order.
    template <typename Visit>
    void for_each_number(Visit&& visit) const {
        for_each_index(visit);
    }
    const ListingEntries& entries() const { return entries_; }
    // The directory was read by the latest listing() call, asked to describe the entries:
    // their facts are as fresh as the listing itself, as far as that call asked.
    EntryDetail fresh_detail() const { return fresh_detail_; }

  private:
    friend class DirectoryCache;
    // The 11-byte directory form packed into two numbers that compare as the form does.
    struct FormKey {
        std::uint64_t head = 0;  // bytes 0-7
        std::uint32_t tail = 0;  // bytes 8-10
        auto operator<=>(const FormKey&) const = default;
    };
    static FormKey key_of(std::string_view dos_name);
    static std::array<char, 11> form_of(FormKey key);
    static constexpr std::uint32_t removed = 0xFFFFFFFFU;
    // The entries that have a DOS name, in the order of its directory form; of two with one
    // form (which cannot arise) the first entry alone.
    static std::vector<std::uint32_t> key_order(const ListingEntries& entries);

    // Calls visit(index) for the live entries in key order: the sorted slots merged with
    // those added since.
    template <typename Visit>
    void for_each_index(Visit&& visit) const;
    // A slot of order_: the entry's number, with removed_bit set once it is removed (the
    // entry keeps its DOS name, and so the slot its key).
    static constexpr std::uint32_t removed_bit = 0x80000000U;
    FormKey slot_key(std::uint32_t slot) const {
        return key_of(entries_.dos_name(slot & ~removed_bit));
    }
    // The position of the key's slot in order_, or no_slot.
    static constexpr std::size_t no_slot = static_cast<std::size_t>(-1);
    std::size_t slot_of(FormKey key) const;
    void add(const DirectoryEntry& entry);
    void remove(std::string_view dos_name);
    // Puts the entries added since the read among the others and drops the removed ones.
    void compact_if_worth_it();
    // The aliases this listing issued go where the next read looks them up.
    void settle_alias(std::uint32_t index);
    void settle_aliases();

    // The entries in no particular order; one removed is left without a name until compacted.
    ListingEntries entries_;
    mutable DirectoryEntry found_;  // what find() found last
    // Per entry: its alias was issued by the latest read and is not yet in the two maps.
    std::vector<bool> alias_pending_;  // a bit each
    // The entries in key order, four bytes each: the key is the entry's DOS name's. A removed
    // entry leaves its slot (marked removed), so a long run of deletes costs no moves; a name
    // added again takes its old slot.
    std::vector<std::uint32_t> order_;
    // Entries added under keys that have no slot, by key.
    std::map<FormKey, std::uint32_t> added_;
    // Entries no slot leads to any more (removed, or left without a name by the read).
    std::size_t unused_entries_ = 0;
    DirectoryIdentity identity_;
    bool read_ = false;  // false: to be read at its next use
    std::uint64_t last_used_ = 0;
    EntryDetail fresh_detail_ = EntryDetail::none;
    // Aliases ever issued here: host name -> alias, and alias -> host name (once settled).
    std::unordered_map<std::string, std::string> alias_of_host_;
    std::unordered_map<std::string, std::string> host_of_alias_;
    // Next number to try per alias base, so that thousands of similar names stay linear.
    std::unordered_map<std::string, unsigned> next_number_;
};

template <typename Visit>
void DirectoryListing::for_each_index(Visit&& visit) const {
    auto added = added_.begin();
    for (std::size_t k = 0; k < order_.size(); ++k) {
        const std::uint32_t slot = order_[k];
        if (k + ListingEntries::look_ahead < order_.size()) {
            entries_.prefetch(order_[k + ListingEntries::look_ahead] & ~removed_bit);
        }
        if (added != added_.end()) {
            for (const FormKey key = slot_key(slot); added != added_.end() && added->first < key;
                 ++added) {
                visit(added->second);
            }
        }
        if ((slot & removed_bit) == 0) {
            visit(slot);
        }
    }
    for (; added != added_.end(); ++added) {
        visit(added->second);
    }
}

template <typename Visit>
void DirectoryListing::for_each(Visit&& visit) const {
    for_each_index([&](std::uint32_t index) {
        const std::array<char, 11> form = form_of(key_of(entries_.dos_name(index)));
        visit(std::string_view(form.data(), form.size()), index);
    });
}

class DirectoryCache {
  public:
    // The listing of the directory open as directory_fd, known here as key, read again when
    // the directory has changed (or is another one now). Null when it cannot be read;
    // error_number says why. With a detail other than none, a directory of a few hundred
    // entries or more that has to be read again has its entries' facts (as much of them as
    // asked for) read on other threads while its DOS names are worked out.
    const DirectoryListing* listing(const std::string& key, int directory_fd, int& error_number,
                                    EntryDetail describe = EntryDetail::none);

    // The entry the listing of the directory gives dos_name, or null (error_number says why
    // when the directory cannot be read). A large directory with no fresh listing is not read
    // for a name whose holder a few looks at the host find (dos_name_holder.hpp). The entry
    // found so holds until the next call.
    const DirectoryEntry* find_entry(const std::string& key, int directory_fd,
                                     std::string_view dos_name, int& error_number);

    // This layer changed the directory (open as directory_fd) itself: the listing is updated
    // in place, when cached.
    void note_added(const std::string& key, int directory_fd, const DirectoryEntry& entry);
    void note_removed(const std::string& key, int directory_fd, std::string_view dos_name);
    // This layer removed many entries of the directory in one run, without a look at the
    // directory between them: the listing is read again at its next use (a host change made
    // meanwhile would hide among them), its aliases staying.
    void note_many_removed(const std::string& key);

    // The reader of the entries' stored attributes, with what it learnt of the host's calls.
    const StoredAttributeReader& stored_attributes() const { return stored_reader_; }

    // Hands the listings to the process's end, which takes a large one back at once rather
    // than block by block; they stay reachable, so leak checkers see no leak.
    void leave_for_exit();

  private:
    const DirectoryListing* listing_now(const std::string& key, int directory_fd,
                                        const struct stat& info, EntryDetail describe,
                                        int& error_number);
    void read_directory(DirectoryListing& listing, int directory_fd, std::size_t expected_entries,
                        EntryDetail describe, int& error_number);
    void remember_identity(const std::string& key, int directory_fd);

    StoredAttributeReader stored_reader_;
    std::unordered_map<std::string, DirectoryListing> listings_;
    std::uint64_t clock_ = 0;
    DirectoryEntry spelled_;  // the entry find_entry found by its exact spelling
};

}  // namespace ondrel::platform
