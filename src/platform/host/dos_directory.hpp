// The DOS view of host directories: every entry with the DOS name it is known by (its own
// name when that is a valid 8.3 name, else a BASE~N.EXT alias), in DOS name order, found by
// DOS name in logarithmic time. Listings are cached per host directory and read again when the
// directory changes on the host; this layer's own creates, deletes and renames update them in
// place, so that a long run of deletes stays linear.
//
// Aliases: host names are sorted; host names that are DOS names as they stand take their own
// name (an exact upper-case spelling first, so of "README.TXT" and "readme.txt" the first
// keeps the name); every other host name gets the lowest free BASE~N. An alias, once issued
// for a host name, is kept for it for the life of the cache and never handed to another host
// name, so a name shown by a search can never come to mean a different file.
//
// A change is seen by the directory's modification and change times. On a file system whose
// time stamps are coarser than the gap between two changes (a host change in the same clock
// tick as one of ours, on file systems without fine-grained stamps), the host change is seen
// only with the directory's next change.
#pragma once

#include <sys/types.h>

#include <array>
#include <compare>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/host/dos_attributes.hpp"

namespace ondrel::platform {

// What a directory read for a search asks the host about each of its entries meanwhile:
// nothing, the stored attribute alone (enough for a listing of names), or everything a
// search reports (kind, write bit, size, time and stored attribute).
enum class EntryDetail : std::uint8_t { none, stored_attribute, full };

struct DirectoryEntry {
    std::string host_name;
    std::string dos_name;  // "NAME.EXT", or "NAME"
    bool is_directory = false;
    // For a symbolic link: the real path of its target (always inside the drive).
    std::string link_target;
    // What the host said about the entry when the directory was read, if it was asked then;
    // it holds only for the call that read the directory, and only as far as that call asked
    // (see DirectoryListing::fresh_detail): with EntryDetail::stored_attribute only its kind
    // and stored attribute are real.
    std::optional<HostEntryFacts> facts;
};

// A descriptor of its own for the directory open as directory_fd (found at path), or -1 when
// the path no longer leads there. Threads that look up many names relative to one directory
// each use their own, so that they do not all count references on one open file.
int reopen_directory(const std::string& path, int directory_fd);

// The host path of an entry's contents: its link target, or directory/name.
std::string entry_host_path(const std::string& directory, const DirectoryEntry& entry);
// directory + "/" + name, minding the host root "/".
std::string join_host_path(const std::string& directory, std::string_view name);

class DirectoryListing {
  public:
    const DirectoryEntry* find(std::string_view dos_name) const;
    // Calls visit(form, entry) for every entry in DOS name order, form being the entry's
    // 11-byte directory form.
    template <typename Visit>
    void for_each(Visit&& visit) const;
    // The directory was read by the latest listing() call, asked to describe the entries:
    // their facts are as fresh as the listing itself, as far as that call asked.
    EntryDetail fresh_detail() const { return fresh_detail_; }
    bool facts_fresh() const { return fresh_detail_ == EntryDetail::full; }

  private:
    friend class DirectoryCache;
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Identity& other) const;
    };
    // The 11-byte directory form packed into two numbers that compare as the form does.
    struct FormKey {
        std::uint64_t head = 0;  // bytes 0-7
        std::uint32_t tail = 0;  // bytes 8-10
        auto operator<=>(const FormKey&) const = default;
    };
    static FormKey key_of(std::string_view dos_name);
    static std::array<char, 11> form_of(FormKey key);
    static constexpr std::uint32_t removed = 0xFFFFFFFFU;
    struct Slot {
        FormKey key;
        std::uint32_t entry = removed;  // index in entries_
    };

    // Calls visit(key, index) for the live entries in key order: the sorted slots merged
    // with those added since.
    template <typename Visit>
    void for_each_index(Visit&& visit) const;
    // The position of the key's slot in order_, or no_slot.
    static constexpr std::size_t no_slot = static_cast<std::size_t>(-1);
    std::size_t slot_of(FormKey key) const;
    void add(DirectoryEntry entry);
    void remove(std::string_view dos_name);
    // Puts the entries added since the read among the others and drops the removed ones.
    void compact_if_worth_it();
    // The aliases this listing issued go where the next read looks them up.
    void settle_alias(std::uint32_t index);
    void settle_aliases();

    // The entries in no particular order; one removed is left empty until compacted.
    std::vector<DirectoryEntry> entries_;
    // Per entry: its alias was issued by the latest read and is not yet in the two maps.
    std::vector<std::uint8_t> alias_pending_;
    // Sorted by key. A removed entry leaves its slot (marked removed), so a long run of
    // deletes costs no moves; a name added again takes its old slot.
    std::vector<Slot> order_;
    // Entries added under keys that have no slot, by key.
    std::map<FormKey, std::uint32_t> added_;
    // Entries no slot leads to any more (removed, or left without a name by the read).
    std::size_t unused_entries_ = 0;
    Identity identity_;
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
    for (const Slot& slot : order_) {
        for (; added != added_.end() && added->first < slot.key; ++added) {
            visit(added->first, added->second);
        }
        if (slot.entry != removed) {
            visit(slot.key, slot.entry);
        }
    }
    for (; added != added_.end(); ++added) {
        visit(added->first, added->second);
    }
}

template <typename Visit>
void DirectoryListing::for_each(Visit&& visit) const {
    for_each_index([&](FormKey key, std::uint32_t index) {
        const std::array<char, 11> form = form_of(key);
        visit(std::string_view(form.data(), form.size()), entries_[index]);
    });
}

class DirectoryCache {
  public:
    // The listing of a host directory (a real path inside the drive root), read again when
    // the directory has changed. Null when it cannot be read; error_number says why.
    // Symbolic links that lead outside drive_root or nowhere are left out. With a detail
    // other than none, a directory of a few hundred entries or more that has to be read
    // again has its entries' facts (as much of them as asked for) read on other threads
    // while it is read and its DOS names are worked out.
    const DirectoryListing* listing(const std::string& host_directory,
                                    const std::string& drive_root, int& error_number,
                                    EntryDetail describe = EntryDetail::none);

    // This layer changed the directory itself: update the listing in place (when cached).
    void note_added(const std::string& host_directory, DirectoryEntry entry);
    void note_removed(const std::string& host_directory, std::string_view dos_name);
    // Reads the directory again at its next use.
    void forget(const std::string& host_directory);

    // An open descriptor of the directory listing() last found at host_directory, for short
    // lookups relative to it (-1 when none can be had). One directory is kept open at a time.
    int directory_fd(const std::string& host_directory);

    // The reader of the entries' stored attributes, with what it learnt of the host's calls.
    const StoredAttributeReader& stored_attributes() const { return stored_reader_; }

    // The run is over: the listings are left for the end of the process, which takes their
    // memory back at once, rather than freed entry by entry (a large directory holds tens of
    // thousands of small blocks). They stay reachable, so leak checkers see no leak.
    void leave_for_exit();

    DirectoryCache() = default;
    ~DirectoryCache();
    DirectoryCache(const DirectoryCache&) = delete;
    DirectoryCache& operator=(const DirectoryCache&) = delete;

  private:
    // The detail of the entries' facts read with them (none when they were not).
    EntryDetail read_directory(DirectoryListing& listing, const std::string& host_directory,
                               const std::string& drive_root, std::size_t expected_entries,
                               EntryDetail describe, int& error_number);
    void remember_identity(const std::string& host_directory);

    void close_directory();

    StoredAttributeReader stored_reader_;
    std::unordered_map<std::string, DirectoryListing> listings_;
    std::uint64_t clock_ = 0;
    // The directory kept open: its path and the (device, inode) it had when opened.
    std::string open_path_;
    int open_fd_ = -1;
    dev_t open_device_ = 0;
    ino_t open_inode_ = 0;
};

}  // namespace ondrel::platform
