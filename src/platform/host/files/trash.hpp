// The user's trash, in the freedesktop.org Trash layout, for `--trash`:
// a deleted file goes into a trash's files/ directory, beside an info/NAME.trashinfo holding
// its original path and the time of its deletion, so that a desktop's file manager or
// `trash-restore` brings it back.
//
// The trash is the home trash ($XDG_DATA_HOME/Trash, or ~/.local/share/Trash) for a file on
// the same file system; for a file on another mount, the trash at the top of that mount:
// $topdir/.Trash/$uid when $topdir/.Trash is a directory (not a link) with the sticky bit,
// else $topdir/.Trash-$uid, made when missing. A file is never copied between file systems:
// a trash that cannot take it by a rename is a failure, and the file stays where it was.
//
// The .trashinfo is written first, created exclusively (the name that no other program
// takes at the same moment), and only then is the file renamed into files/ under the same
// name, never over an existing entry; a rename that fails takes the .trashinfo away again.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/files/drive_root.hpp"

namespace ondrel::platform {

class Environment;

class Trash {
  public:
    // The home trash named by XDG_DATA_HOME or HOME; nothing when neither is set.
    static std::optional<Trash> for_user(const Environment& environment);
    explicit Trash(std::string home_trash) : home_trash_(std::move(home_trash)) {}

    // Moves the entry `name` of the directory open as directory_fd, whose absolute host path
    // is directory_path (the entry itself, never what a link leads to) into the trash: 0, or the
    // errno of the failure, with nothing moved and nothing left in the trash. A trash that cannot
    // take the file answers EACCES, as a delete refused; ENOENT means the file was gone already.
    int put(int directory_fd, const std::string& directory_path, const std::string& name) const;

    const std::string& home_trash() const { return home_trash_; }

  private:
    // put's work; its errno as the host gave it.
    int put_anywhere(int directory_fd, const std::string& directory, const std::string& name) const;

    std::string home_trash_;
};

// The end of an entry that is deleted: into the trash when there is one, else unlinked.
// The directory is open as directory_fd, at `relative` below a drive's root whose real path
// is root_path (known without /proc). 0, or the errno of the failure (the entry is then still
// there).
int remove_host_entry(const std::optional<Trash>& trash, int directory_fd, const std::string& name,
                      std::string_view root_path, std::string_view relative);

// The trash directory at the top of a mount (topdir_fd) for uid, opened; made when missing.
// Fails (with its errno) when neither form may be used: .Trash-$uid a link, no directory, or
// another user's.
HostOpen topdir_trash(int topdir_fd, uid_t uid);

// The .trashinfo text of a file at `path` (absolute, or relative to the trash's top
// directory) deleted at the local time `when` ("2027-01-03T14:30:00").
std::string trash_info_text(std::string_view path, std::string_view when);

}  // namespace ondrel::platform
