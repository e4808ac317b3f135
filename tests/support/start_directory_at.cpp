/*
 * Opens a directory by its host path afresh on each call, and turns such a descriptor back into a
 * path by reading its link under /proc/self/fd.
 */
#include "support/start_directory_at.hpp"

#include <fcntl.h>

namespace ondrel::testing {

platform::DosResult<platform::UniqueFd> StartDirectoryAt::open_start_directory() {
    platform::UniqueFd fd(::open(path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) {
        return platform::DosError::path_not_found;
    }
    return fd;
}

std::filesystem::path start_directory_path(platform::StartDirectory& directory) {
    platform::DosResult<platform::UniqueFd> fd = directory.open_start_directory();
    if (!fd) {
        return {};
    }
    std::error_code error;
    // fd must still be open here; a failed read gives an empty path.
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd->get()), error);
}

}  // namespace ondrel::testing
