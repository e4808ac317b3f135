// One drive as the DOS kernel uses it: the storage behind a drive letter (a host directory, a
// disk image), spoken to in DOS terms. Directories are named by their DOS names from the
// drive's root, entries by their DOS names, failures are DOS error codes, attributes the DOS
// byte.
//
// Who checks what: the kernel does every DOS rule (paths and ".." at a root, device names,
// wildcards, the handle table, sharing, the read-only and hidden/system decisions, archive on
// the first write, current directories). A drive does only its own storage: it finds what a
// name names, reports what is stored, and makes the change the kernel decided on. Where a
// decision needs what the storage holds at the moment of the change, the drive hands the
// facts to a decision of the kernel's (EntryDecision) and acts only on its answer, on the very
// entry it showed.
//
// Errors: each call is told the DOS function it serves and answers with a code of that
// function (file not found for a missing entry in an existing directory, path not found for a
// missing directory, too many open files when out of descriptors, ...).
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_function.hpp"
#include "platform/dos/found_entry.hpp"
#include "platform/dos/function_ref.hpp"
#include "platform/dos_error.hpp"
#include "platform/dos_types.hpp"

namespace ondrel::platform::dos {

// A directory by the DOS names of the directories from the drive's root to it ("" none: the
// root). The names are valid 8.3 names in upper case ("SUB", "DATA.OLD"); the kernel has
// resolved "." and "..".
using DirectoryPath = std::vector<std::string>;

// What makes two opens the same file, whatever names led to them: sharing is decided by it.
struct FileIdentity {
    std::uint64_t volume = 0;  // the storage the file lives on
    std::uint64_t object = 0;  // the file within it
    auto operator<=>(const FileIdentity&) const = default;
};

// How much of each entry a lookup or listing reports. What was not asked is zero.
enum class EntryDetail : std::uint8_t {
    // The name, and the directory bit where the drive knows it without asking its storage
    // (an entry whose kind is only found by following it may show none).
    name,
    // What a listing of names shows and a search by attribute needs: the directory, hidden,
    // system and archive bits. Read-only, size, date and time are zero.
    kinds,
    // Everything find first reports: the whole attribute byte, the size, date and time.
    full,
};

// What kind of object an entry is, as the storage finds it now.
enum class EntryKind : std::uint8_t {
    file,  // a file DOS can open
    directory,
    other,  // something else the storage holds (a host FIFO, socket or device node)
};

// What a drive says of an entry at the moment the kernel is to decide on a change to it.
struct EntryNow {
    EntryKind kind = EntryKind::file;
    // The whole attribute byte when asked for; the read-only bit is set when the storage keeps
    // the file from changes in any way it has.
    DosAttribute attribute;
    // The attribute could not be read (a failure of the storage, in the code of the call):
    // whether the entry is read-only is unknown. The other bits then are what the drive knows
    // without it.
    DosError attribute_error = DosError::none;
    FileIdentity identity;
};

// The kernel's answer for one entry: go on (success) or refuse with the code.
using EntryDecision = FunctionRef<DosStatus(const EntryNow&)>;
// For delete by pattern: true deletes the entry, false passes over it; an error ends the run.
using RemoveDecision = FunctionRef<DosResult<bool>(const EntryNow&)>;

// An open file of a drive. Destroying it closes it.
class DriveFile {
  public:
    DriveFile() = default;
    virtual ~DriveFile() = default;
    DriveFile(const DriveFile&) = delete;
    DriveFile& operator=(const DriveFile&) = delete;

    virtual FileIdentity identity() const = 0;
    // Reads at the position and moves it on; fewer bytes than asked at the end (0 there).
    // The kernel asks at most 65,535 bytes.
    virtual DosResult<std::uint16_t> read(std::span<std::uint8_t> buffer) = 0;
    // One write at the position, moving it on (the file grows as needed); fewer bytes than
    // offered, down to 0, when the storage is full. Never called with no bytes.
    virtual DosResult<std::uint16_t> write(std::span<const std::uint8_t> bytes) = 0;
    virtual DosResult<std::uint64_t> position(DosFunction function) = 0;
    virtual DosResult<std::uint64_t> size(DosFunction function) = 0;
    // Any position up to 4 GiB - 1; beyond the end the file grows only when written there.
    virtual DosStatus set_position(std::uint64_t position) = 0;
    // The file ends at size (shorter or longer); insufficient_disk_space when there is no
    // room for it.
    virtual DosStatus resize(std::uint64_t size) = 0;
    // The file's stored attribute gains archive (the kernel asks once, before the first change
    // through a handle); insufficient_disk_space when there is no room for it.
    virtual DosStatus mark_archive() = 0;
};

// A directory of a drive, found for the DOS call at hand. It is never kept beyond that call:
// the next call finds the directory again, so whatever changed in the storage meanwhile is
// seen.
class DriveDirectory {
  public:
    DriveDirectory() = default;
    virtual ~DriveDirectory() = default;
    DriveDirectory(const DriveDirectory&) = delete;
    DriveDirectory& operator=(const DriveDirectory&) = delete;

    virtual const DirectoryPath& path() const = 0;

    // The entry with the DOS name (an exact 8.3 name, upper case, no wildcard), described as
    // far as detail says; none when there is no such entry (or it leads nowhere the drive can
    // show). Only that one entry is looked at where the storage can find it by name. The
    // calls of each function: open_file open, create_file create, remove and
    // remove_matching remove (their listing find_first), list find_first.
    virtual DosResult<std::optional<FoundEntry>> look_up(std::string_view dos_name,
                                                         EntryDetail detail,
                                                         DosFunction function) = 0;

    // The entries whose 11-byte directory form the wildcard template (11 bytes, "?" matches
    // any byte; see wildcard.hpp) matches, in the drive's order (the order find first/next
    // hands them out), described as far as detail says, added to found. Without
    // with_directories the drive may leave out entries it knows to be directories. "." and
    // ".." are not entries. The kernel applies the attribute mask to what comes back.
    virtual DosStatus list(std::string_view template_form, bool with_directories,
                           EntryDetail detail, std::vector<FoundEntry>& found) = 0;

    // The directory itself as find first reports it for "." (its attribute, date and time),
    // or none when the storage cannot say.
    virtual std::optional<FoundEntry> describe_self(EntryDetail detail) = 0;

    // Opens the entry with the DOS name: file_not_found when there is none. The drive finds
    // it, tells decide what it is now (the attribute only when want_attribute: reading it may
    // cost), and opens that very object, in the mode given, only if decide succeeds; a
    // directory or other object is never opened (decide refuses it).
    virtual DosResult<std::unique_ptr<DriveFile>> open_file(std::string_view dos_name,
                                                            AccessMode mode, bool want_attribute,
                                                            EntryDecision decide) = 0;

    // Creates the file with the DOS name, read and write, empty, with the attribute's
    // read-only, hidden, system and archive bits stored. An existing entry of that name is
    // shown to decide (with its attribute) and emptied only if decide succeeds; a new entry
    // is made without asking.
    virtual DosResult<std::unique_ptr<DriveFile>> create_file(std::string_view dos_name,
                                                              DosAttribute attribute,
                                                              EntryDecision decide) = 0;

    // Deletes the entry with the DOS name (file_not_found when there is none) if decide,
    // shown it with its attribute, succeeds. The entry itself goes, never what it leads to.
    virtual DosStatus remove(std::string_view dos_name, EntryDecision decide) = 0;

    // Delete by pattern: every entry the pattern (a DOS name that may hold "*" and "?", whose
    // directory form wildcard_template gives; without a wildcard it names one entry) matches
    // that the drive does not know to be a directory, in the drive's order, shown to decide
    // with its attribute as it is at that moment, and deleted if decide says so. The first
    // error (of decide or of a delete) ends the run, the entries before it gone. An entry that
    // is gone by the time it is shown is passed over; one gone between decide and its delete
    // counts as matched. The answer: whether decide was shown an entry it did not pass over.
    virtual DosResult<bool> remove_matching(std::string_view pattern, RemoveDecision decide) = 0;
};

class Drive {
  public:
    Drive() = default;
    virtual ~Drive() = default;
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    // The directory at path: path_not_found (in the function's code) when a name on the way
    // is missing or no directory.
    virtual DosResult<std::unique_ptr<DriveDirectory>> open_directory(const DirectoryPath& path,
                                                                      DosFunction function) = 0;

    // Gives the entry dos_name of from the name new_name in to (two directories of this
    // drive, opened for this call), never replacing an entry: access_denied when new_name is
    // taken. decide is shown the entry first, with its attribute, and answers for the DOS
    // rules (the new name free, read-only, whether a directory may move).
    virtual DosStatus rename(DriveDirectory& from, std::string_view dos_name, DriveDirectory& to,
                             std::string_view new_name, EntryDecision decide) = 0;

    // INT 21h 36h: the free and total space in DOS's three 16-bit figures.
    virtual DosResult<DiskFree> free_space() = 0;
};

}  // namespace ondrel::platform::dos
