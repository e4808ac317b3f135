// A DOS path taken apart as DOS reads it: the drive letter, "\" and "/" both separating, runs
// of separators as one, "." and ".." worked out on the DOS names themselves, so that nothing
// climbs above a drive's root (".." there is "path not found", as in DOS). Nothing here asks a
// drive: whether the directories exist is for the drive to say.
#pragma once

#include <string_view>

#include "platform/dos/drive.hpp"
#include "platform/dos_names.hpp"

namespace ondrel::platform::dos {

// The drive letter a path names, upper case, or current when it names none.
char path_drive_letter(std::string_view path, char current);

struct DosPath {
    char letter = 'C';
    DirectoryPath directories;  // from the drive's root
    bool has_last = false;      // false when the path ends at a directory ("C:\", "SUB\")
    DosComponent last;
};

// The path on its drive, whose current directory is current: path_not_found for an empty
// path, ".." above the root, or a directory name that is no valid DOS name.
DosResult<DosPath> parse_dos_path(std::string_view path, char current_letter,
                                  const DirectoryPath& current);

// The checks a delete or rename makes of a path's last name before anything is looked up:
// wildcard delete and rename exist only through FCBs; a device is no entry to change.
DosStatus names_one_entry(bool has_last, const DosComponent& last, bool is_device);

// The directory path as DOS shows it: the names joined by "\", no drive, no leading "\".
std::string directory_text(const DirectoryPath& path);

// DOS keeps at most 63 characters of a current directory after "X:\".
constexpr std::size_t most_current_directory_length = 63;

}  // namespace ondrel::platform::dos
