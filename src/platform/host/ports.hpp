// The printer and serial ports bound to host destinations by settings.
//
// Printer port n is bound by ONDREL_LPTn: a file path to append to, or "|command" to pipe into
// (the command runs under the POSIX shell, its output thrown away so the screen stays whole).
// Host failures map to the INT 17h status bits: no space left (ENOSPC, e.g. /dev/full) is out
// of paper; a reader that has gone (EPIPE), EIO and every other failure is an I/O error. A
// destination that does not take a byte in time (a command that stops reading, a FIFO that is
// full or has no reader) is a printer that does not answer: time-out.
//
// Serial port n is bound by ONDREL_COMn to a host device, FIFO or file, which is both its line
// out and its line in (a loopback plug for a file or FIFO). Sending waits a short bounded time
// for the peer to take the byte and times out otherwise. A bound file is appended to on
// sending and read from its start on receiving.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/ports.hpp"

namespace ondrel::platform {

class Environment;

// Where each port goes; an empty text leaves the port unbound.
struct PortBindings {
    std::array<std::string, 3> printers;
    std::array<std::string, 4> serial;
    // How long a printer may take to accept one byte (a command that does not read, a FIFO
    // nobody reads) before the port answers time-out.
    int printer_timeout_ms = 10000;
};

class HostPorts final : public Ports {
  public:
    // How long a serial peer may take to accept one byte.
    static constexpr int serial_send_timeout_ms = 200;

    static std::unique_ptr<HostPorts> from_settings(const Environment& environment);

    explicit HostPorts(PortBindings bindings);
    ~HostPorts() override;
    HostPorts(const HostPorts&) = delete;
    HostPorts& operator=(const HostPorts&) = delete;

    PrinterStatus printer_send(int port, std::uint8_t byte) override;
    PrinterStatus printer_status(int port) override;
    SerialResult serial_send(int port, std::uint8_t byte) override;
    std::uint32_t serial_bytes_waiting(int port) override;
    std::optional<std::uint8_t> serial_receive(int port) override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ondrel::platform
