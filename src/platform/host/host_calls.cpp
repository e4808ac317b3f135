// Small host calls shared by the file and directory code.
#include "platform/host/host_calls.hpp"

#include <fcntl.h>

namespace ondrel::platform {

ObjectStat stat_descriptor(int fd) {
    ObjectStat result;
    if (::fstat(fd, &result.info) != 0) {
        // errno means something only after a failure; left at 0, error_number makes ok() true.
        result.error_number = errno;
    }
    return result;
}

ObjectStat stat_entry(int directory_fd, const char* name) {
    ObjectStat result;
    if (::fstatat(directory_fd, name, &result.info, AT_SYMLINK_NOFOLLOW) != 0) {
        result.error_number = errno;
    }
    return result;
}

bool same_object(const struct stat& a, const struct stat& b) {
    // Inode numbers are unique only within one file system, so the device must match too.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string descriptor_path(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace ondrel::platform
