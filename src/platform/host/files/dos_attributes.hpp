// The DOS attribute byte of a host file. Read-only is the owner write bit being clear or bit
// 01h of the extended attribute user.DOSATTRIB (Samba keeps a client's read-only only there);
// hidden, system and archive live in user.DOSATTRIB too, shared with Samba, Wine and dosemu2.
// Without that attribute (or on a file system without extended attributes) a regular file
// reads as archive, a directory as directory only, and a host name beginning with "." as
// hidden. A value is written back in the form it was found in (dosattrib_value.hpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_types.hpp"
#include "platform/host/files/dosattrib_value.hpp"
#include "platform/host/host_errors.hpp"

namespace ondrel::platform {

// What the host says about an entry.
struct HostAttributeFacts {
    bool is_directory = false;
    bool owner_writable = true;
    bool dot_name = false;                // the host name begins with "."
    std::optional<std::uint32_t> stored;  // user.DOSATTRIB, when present and readable
};
DosAttribute dos_attribute_from_host(const HostAttributeFacts& facts);

enum class StoredAttribute : std::uint8_t {
    present,      // a value of a known form
    absent,       // nothing stored, or a value of no form this layer reads
    unsupported,  // the file system keeps no extended attributes
    failed,       // the read failed: the value is unknown
};

// What a read of user.DOSATTRIB found.
struct StoredRead {
    StoredAttribute outcome = StoredAttribute::absent;
    std::uint32_t mask = 0;  // when present
    int error_number = 0;    // errno, when failed
    std::optional<std::uint32_t> value() const {
        return outcome == StoredAttribute::present ? std::optional<std::uint32_t>(mask)
                                                   : std::nullopt;
    }
};

class DriveRoot;

// Reads user.DOSATTRIB of the object open as fd (an O_PATH descriptor, which no attribute call
// takes), found beneath root at relative. The value is read from a descriptor of the object
// itself, opened for reading without blocking only once fd shows a directory or regular file
// (no other kind keeps user attributes, and opening one may act on it), and only when it is
// the same object: never through /proc, which a build chroot or a sandbox may lack. A read
// that fails (a file this user may not read, whose user attributes the kernel keeps from this
// user too; the object replaced meanwhile) is failed, never absent.
StoredRead read_stored_attribute_of(int fd, const DriveRoot& root, std::string_view relative);

// What keeps DOS from changing a host file (opening it for writing, creating over it,
// deleting or renaming it): DosError::none when nothing does; access denied when it is
// read-only, by its owner write bit or by 01h stored; and when the stored attribute could not
// be read, the DOS code of that failure for the function, since a value that cannot be read
// may hold the read-only bit.
DosError change_refusal(bool owner_writable, const StoredRead& stored, DosFunction function);

// What the host says about a directory entry that is no link, read relative to its open
// directory: its kind, owner write bit, size, modification time and stored attribute.
struct HostEntryFacts {
    bool is_directory = false;
    bool owner_writable = true;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // host seconds
    std::optional<std::uint32_t> stored;
};

// The number of the getxattrat system call on this machine, or -1 where it is not known (the
// entries are then read by path).
long getxattrat_system_call();

// Reads the stored attribute of directory entries without following links: relative to the
// directory's open descriptor with getxattrat where the kernel has it and a sandbox lets it
// through, else by the full path with lgetxattr, and where that path cannot be used (no /proc
// to name the directory by) from a descriptor of the entry opened after its kind is checked,
// as read_stored_attribute_of does. A refusal that means "no such call here"
// (ENOSYS, or EPERM, EINVAL or EOPNOTSUPP where lgetxattr answers otherwise) is remembered,
// so later reads go straight to lgetxattr. Safe to use from several threads at once.
class StoredAttributeReader {
  public:
    StoredRead read_at(int directory_fd, const std::string& directory, const char* name) const;
    // The facts of an entry: false when the entry is gone or has become a link (which is
    // never followed unchecked).
    bool read_host_entry_facts(int directory_fd, const std::string& directory, const char* name,
                               HostEntryFacts& facts) const;
    // The stored attribute alone, for a caller that knows the entry's kind already: false
    // when the entry is gone.
    bool read_host_entry_stored(int directory_fd, const std::string& directory, const char* name,
                                std::optional<std::uint32_t>& stored) const;
    // The same for many entries of one directory (a large directory read for a search), each
    // answer as read_host_entry_stored gives it into stored[k] and found[k]: the answers most
    // entries have (nothing stored, or a value) are taken in one loop, the others entry by
    // entry as above.
    void read_entries_stored(int directory_fd, const std::string& directory,
                             std::span<const char* const> names,
                             std::span<std::optional<std::uint32_t>> stored,
                             std::span<std::uint8_t> found) const;
    // Whether getxattrat is still asked (false once it turned out not to be available).
    bool uses_getxattrat() const;

  private:
    enum class Call : std::uint8_t { getxattrat, lgetxattr };
    mutable std::atomic<Call> call_{Call::getxattrat};
};

// The stored attribute of the object open (O_PATH) as fd, as read_stored_attribute_of reads
// it: false when nothing is there.
bool read_object_stored(int fd, const DriveRoot& root, std::string_view relative,
                        std::optional<std::uint32_t>& stored);

// The file at fd is being created (or created over, emptied) with the DOS bits given: a
// stored value takes them and archive, in its own form; a file with none gets them and
// archive in the text form ("0x20"). Where the file system keeps no extended attributes
// nothing is stored. 0 or the errno of the failure.
int store_created_attribute(int fd, std::uint8_t dos_bits);
// The file at fd is being written: a stored value without archive gains it, in its own form;
// a file with none stays without (it reads as archive). 0 or the errno of the failure.
int mark_archive(int fd);
// Copies the stored value, byte for byte, from one open file to another.
void copy_stored_attribute(int from_fd, int to_fd);

}  // namespace ondrel::platform
