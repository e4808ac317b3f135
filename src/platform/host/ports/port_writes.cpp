// Port writes. See port_writes.hpp.
#include "platform/host/ports/port_writes.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/processes/process_calls.hpp"

namespace ondrel::platform {

namespace {

// A write of one byte with SIGPIPE blocked; a SIGPIPE raised by this write is taken away
// again (one that was pending before stays).
int write_byte_quietly(int fd, std::uint8_t byte) {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    sigset_t old_mask;
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_mask);
    sigset_t pending;
    sigpending(&pending);
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

    ssize_t written = retry_interrupted([&] { return ::write(fd, &byte, 1); });
    int error = written == 1 ? 0 : (written < 0 ? errno : EIO);

    if (error == EPIPE && !was_pending) {
        timespec no_wait{0, 0};
        retry_interrupted([&] { return sigtimedwait(&pipe_only, nullptr, &no_wait); });
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return error;
}

}  // namespace

int write_byte_within(int fd, std::uint8_t byte, int timeout_ms) {
    for (;;) {
        int error = write_byte_quietly(fd, byte);
        if (error != EAGAIN && error != EWOULDBLOCK) {
            return error;
        }
        // Busy: the destination gets its time to take the byte, and no more, so that a
        // reader that has stopped reading cannot hold the shell for ever.
        pollfd ready{fd, POLLOUT, 0};
        int answer = ::poll(&ready, 1, timeout_ms);
        if (answer == 0) {
            return ETIMEDOUT;
        }
        if (answer < 0 && errno != EINTR) {
            return EIO;
        }
    }
}

}  // namespace ondrel::platform
