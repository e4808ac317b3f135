/*
 * Repeats write on whatever part of the buffer the descriptor has not yet accepted, until none is
 * left or it fails.
 */
#include "platform/host/terminal/output_writes.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace ondrel::platform::terminal {

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written >= 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Poll's result is not needed: the loop tries write again anyway.
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, 100);
        } else if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace ondrel::platform::terminal
