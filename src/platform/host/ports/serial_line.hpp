// One serial port bound to a host device, FIFO or file, which is both its line out and its
// line in (a loopback plug for a file or FIFO). Opened at its first use. A bound file is
// appended to on sending and read from its start on receiving; a terminal device is put in
// raw mode (its speed stays as the host set it).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/host/processes/process_calls.hpp"
#include "platform/ports.hpp"

namespace ondrel::platform {

class SerialLine {
  public:
    explicit SerialLine(std::string path = {}) : path_(std::move(path)) {}

    // Waits at most timeout_ms for the peer to take the byte.
    SerialResult send(std::uint8_t byte, int timeout_ms);
    std::uint32_t waiting();
    std::optional<std::uint8_t> receive();

  private:
    bool bound() const { return !path_.empty(); }
    bool open_line();

    std::string path_;
    Descriptor fd_;
    bool regular_ = false;
    off_t read_offset_ = 0;
};

}  // namespace ondrel::platform
