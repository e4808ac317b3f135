// The DOS attribute byte of a host file. Read-only is the owner write bit (clear = read-only);
// hidden, system and archive live in the extended attribute user.DOSATTRIB, shared with Samba,
// Wine and dosemu2. Without that attribute (or on a file system without extended attributes)
// a regular file reads as archive, a directory as directory only, and a host name beginning
// with "." as hidden.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_types.hpp"

namespace ondrel::platform {

// The Windows attribute mask held in a user.DOSATTRIB value: the "0x22" text form (with or
// without a trailing NUL; also the text that opens Samba's level 1-3 blobs) or Samba's binary
// blob of levels 3-5. No value for a form this layer cannot read.
std::optional<std::uint32_t> parse_dosattrib(std::string_view value);
// The text form written back: "0x" and lower-case hex without leading zeros.
std::string format_dosattrib(std::uint32_t mask);

// What the host says about an entry.
struct HostAttributeFacts {
    bool is_directory = false;
    bool owner_writable = true;
    bool dot_name = false;                // the host name begins with "."
    std::optional<std::uint32_t> stored;  // user.DOSATTRIB, when present and readable
};
DosAttribute dos_attribute_from_host(const HostAttributeFacts& facts);

enum class StoredAttribute : std::uint8_t { present, absent, unsupported };

// Reads user.DOSATTRIB of a host path (following links).
StoredAttribute read_stored_attribute(const std::string& host_path, std::uint32_t& mask);
// The same for an entry of a directory (not following a link): relative to the directory's
// open descriptor where the kernel has getxattrat, else by the full path.
StoredAttribute read_stored_attribute_at(int directory_fd, const std::string& directory,
                                         const char* name, std::uint32_t& mask);
// What the host says about a directory entry that is no link, read relative to its open
// directory: its kind, owner write bit, size, modification time and stored attribute.
struct HostEntryFacts {
    bool is_directory = false;
    bool owner_writable = true;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // host seconds
    std::optional<std::uint32_t> stored;
};
// False when the entry is gone or has become a link (which is never followed unchecked).
bool read_host_entry_facts(int directory_fd, const std::string& directory, const char* name,
                           HostEntryFacts& facts);

// The stored attribute alone of a directory entry (not following a link), for a caller that
// knows its kind already: false when the entry is gone.
bool read_host_entry_stored(int directory_fd, const std::string& directory, const char* name,
                            std::optional<std::uint32_t>& stored);
// The same through a path, following links.
bool read_host_path_stored(const std::string& host_path, std::optional<std::uint32_t>& stored);

// Writes the text form; false when the file system keeps no extended attributes.
bool write_stored_attribute(const std::string& host_path, std::uint32_t mask);

}  // namespace ondrel::platform
