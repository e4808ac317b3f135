// The printer and serial ports bound to host destinations by settings: printer port n by
// ONDREL_LPTn (printer_port.hpp), serial port n by ONDREL_COMn (serial_line.hpp).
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
    // nobody reads) before the port answers time-out, and a command to finish at the close.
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
    PrinterStatus printer_close(int port) override;
    SerialResult serial_send(int port, std::uint8_t byte) override;
    std::uint32_t serial_bytes_waiting(int port) override;
    std::optional<std::uint8_t> serial_receive(int port) override;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ondrel::platform
