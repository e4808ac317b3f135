// What a search reports of a host entry, built in one place from what the host says about
// it: the attribute byte, the size as DOS holds it, and the packed time and date.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/dos/found_entry.hpp"
#include "platform/host/files/directory_scan.hpp"

namespace ondrel::platform {

class DriveRoot;

// DOS time stamps: 1980-01-01 00:00:00 to 2107-12-31 23:59:58, seconds in steps of two.
void pack_dos_time(std::time_t host_time, std::uint16_t& time, std::uint16_t& date);

// The find entry of a host entry. With EntryDetail::stored_attribute (a listing of names)
// the facts hold only its kind and stored attribute, and the entry has no read-only bit,
// size or time.
FindEntry find_entry_from_facts(const HostEntryFacts& facts, std::string_view host_name,
                                std::string dos_name, EntryDetail detail);
// The same, told only whether the host name begins with a dot.
FindEntry find_entry_from_facts(const HostEntryFacts& facts, bool dot_name, std::string dos_name,
                                EntryDetail detail);
// The same as a search keeps it, the DOS name copied in place.
dos::FoundEntry found_entry_from_facts(const HostEntryFacts& facts, bool dot_name,
                                  std::string_view dos_name, EntryDetail detail);

HostEntryFacts facts_from_stat(const struct stat& info);
// The facts of an open object (its descriptor may be O_PATH), found beneath root at relative
// (for a directory, relative is not used); false when the host cannot say them.
bool read_object_facts(int fd, const DriveRoot& root, std::string_view relative,
                       HostEntryFacts& facts);
// The facts of an entry that is no link, read relative to its directory (directory is the
// descriptor_path of directory_fd), as far as detail asks; false when it is gone or has
// become a link.
bool read_entry_facts(const StoredAttributeReader& reader, int directory_fd,
                      const std::string& directory, const std::string& name, EntryDetail detail,
                      HostEntryFacts& facts);

}  // namespace ondrel::platform
