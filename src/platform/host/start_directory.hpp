// Where a child starts: the directory the shell holds as its current one, handed to the launch
// as an open descriptor, never as a host path found for it. A path would have to be found
// again (through /proc, which a sandbox may lack) and could lead elsewhere by the time the
// child enters it; the descriptor is the directory itself, and the child enters it with
// fchdir before its exec.
//
// The file services give it (the current directory of the current drive, opened beneath its
// drive's root at the moment of the launch); when there is no such directory now — removed on
// the host, or leading outside the drive since — the launch fails with "path not found" and
// nothing is started.
#pragma once

#include "platform/dos_error.hpp"
#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

class StartDirectory {
  public:
    StartDirectory() = default;
    virtual ~StartDirectory() = default;
    StartDirectory(const StartDirectory&) = delete;
    StartDirectory& operator=(const StartDirectory&) = delete;

    // The directory a child starts in, opened now (O_PATH is enough for fchdir).
    virtual DosResult<UniqueFd> open_start_directory() = 0;
};

}  // namespace ondrel::platform
