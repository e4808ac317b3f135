// One byte written to a port's destination (a file, a pipe, a FIFO, a device), the way both
// kinds of port send: never blocking for longer than the port's time-out, and with SIGPIPE
// held back, so that a pipe whose reader has gone answers EPIPE instead of ending the program.
#pragma once

#include <cstdint>

namespace ondrel::platform {

// 0 when the byte was taken, ETIMEDOUT when the destination took nothing within timeout_ms
// (it is open non-blocking), else the errno of the failure.
int write_byte_within(int fd, std::uint8_t byte, int timeout_ms);

}  // namespace ondrel::platform
