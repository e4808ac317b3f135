// A drive's root held open, and every host object of the drive opened beneath it. A DOS path
// can never leave its drive, whatever the host's links do: each open is resolved at the
// moment of use against the root's descriptor, so a link that leads outside the drive (now,
// whatever it did when its directory was read), dangles or loops does not exist.
//
// The kernel does the resolution where it can (openat2 with RESOLVE_BENEATH, one call). It
// refuses absolute link targets outright, so a link such as "/home/me/drive/data" that stays
// inside the drive is followed by the walk below instead, which is also the whole answer
// where the kernel has no openat2 (before Linux 5.6, or a container's filter answering ENOSYS
// or EPERM): one component at a time with O_NOFOLLOW from the directories already entered,
// reading each link's own target from its descriptor, ".." leaving only what was entered.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>

#include <string>
#include <string_view>

#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

// A descriptor, or the errno of the failure (-1 with error_number set).
struct HostOpen {
    UniqueFd fd;
    int error_number = 0;
    bool ok() const { return fd.valid(); }
};

class DriveRoot {
  public:
    DriveRoot() = default;
    // The directory at host_path as a drive's root (0, or the errno of the failure); its real
    // path is what absolute link targets are compared with.
    static int open_root(const std::string& host_path, DriveRoot& root);

    int fd() const { return fd_.get(); }
    const std::string& real_path() const { return real_path_; }
    bool kernel_resolves() const { return kernel_resolves_; }

    // The object at relative (host names below the root joined by "/"; "" is the root),
    // opened with flags (O_CLOEXEC is added). O_CREAT is taken only with O_EXCL: a new entry
    // is never made through a link. ENOENT also answers for a link that leads outside the
    // drive, dangles or loops, and for ".." above the root.
    HostOpen open(std::string_view relative, int flags, mode_t mode = 0) const;

  private:
    HostOpen open_by_kernel(std::string_view relative, int flags, mode_t mode) const;
    HostOpen open_by_walk(std::string_view relative, int flags, mode_t mode) const;

    UniqueFd fd_;
    std::string real_path_;
    bool kernel_resolves_ = false;
};

// For tests of the guards: a function called before every open beneath a root that opens for
// real (no O_PATH), with the path and flags asked, and inside a component walk between finding
// the last component and opening it; it may change the drive there, to show that what was
// checked is what is used. None in the program.
enum class OpenStep : std::uint8_t { opening, walk_last };
using OpenStepHook = void (*)(OpenStep step, std::string_view relative, int flags);
void set_open_step_hook(OpenStepHook hook);

// "directory/name" for root-relative paths ("" is the root).
std::string join_relative(std::string_view directory, std::string_view name);

}  // namespace ondrel::platform
