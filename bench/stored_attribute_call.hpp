// The one system call with which the floor programs read an entry's stored attribute
// (user.DOSATTRIB): getxattrat (Linux 6.13), relative to the directory's descriptor and not
// following a link.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace ondrel::bench {

#if defined(SYS_getxattrat)
inline constexpr long getxattrat_number = SYS_getxattrat;
#elif defined(__x86_64__) || defined(__aarch64__)
inline constexpr long getxattrat_number = 464;
#else
inline constexpr long getxattrat_number = -1;
#endif

// The value's length, or -1 with errno set (ENOSYS where the call is not known).
inline long read_stored_value(int directory_fd, const char* name, char* value, std::uint32_t room) {
    struct {
        std::uint64_t value;
        std::uint32_t size;
        std::uint32_t flags;
    } arguments{reinterpret_cast<std::uintptr_t>(value), room, 0};
    return ::syscall(getxattrat_number, directory_fd, name, AT_SYMLINK_NOFOLLOW, "user.DOSATTRIB",
                     &arguments, sizeof arguments);
}

}  // namespace ondrel::bench
