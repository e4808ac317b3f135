// The host half of a directory listing: the entries of one directory read through its
// descriptor, each with its kind and, for a large directory read for a search, the facts a
// search reports (read on other threads while the caller works out the DOS names). Links are
// entries like the others, marked as links: what they lead to is decided each time one is used.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/files/dos_attributes.hpp"

namespace ondrel::platform {

// What a directory read for a search asks the host about each of its entries meanwhile:
// nothing, the stored attribute alone (enough for a listing of names), or everything a
// search reports (kind, write bit, size, time and stored attribute).
enum class EntryDetail : std::uint8_t { none, stored_attribute, full };

class ListingEntries;

struct DirectoryEntry {
    std::string host_name;
    std::string dos_name;       // "NAME.EXT", or "NAME"
    bool is_directory = false;  // never set for a link, whose target is found at each use
    bool is_link = false;
    // What the host said about the entry when the directory was read, if it was asked then;
    // it holds only for the call that read the directory, and only as far as that call asked.
    std::optional<HostEntryFacts> facts;
};

// directory + "/" + name, minding the host root "/".
std::string join_host_path(const std::string& directory, std::string_view name);

// When a directory has changed: its identity and its two times.
struct DirectoryIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const DirectoryIdentity& other) const;
};
DirectoryIdentity directory_identity(const struct stat& info);

// One read of a directory. read() hands back the entries at once, while the facts of a large
// directory's entries may still be being read; finish() waits for them and puts them into the
// entries, which the caller may name meanwhile but must neither add to nor reorder.
class DirectoryScan {
  public:
    DirectoryScan();
    ~DirectoryScan();
    DirectoryScan(const DirectoryScan&) = delete;
    DirectoryScan& operator=(const DirectoryScan&) = delete;

    // errno of the failure, 0 when read. expected_entries is a hint for the room to make.
    int read(int directory_fd, EntryDetail describe, std::size_t expected_entries,
             const StoredAttributeReader& reader, ListingEntries& entries);
    // The detail the entries' facts have (none when they were not read).
    EntryDetail finish(ListingEntries& entries);

  private:
    struct Readers;
    std::unique_ptr<Readers> readers_;
};

}  // namespace ondrel::platform
