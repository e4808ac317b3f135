// The printer ports LPT1-LPT3 (BIOS INT 17h) and the serial ports COM1-COM4, bound to host
// destinations by settings. Ports are counted from 1.
//
// Printer port n is bound by ONDREL_LPTn: a file path to append to, or "|command" to pipe into
// (the command runs under the POSIX shell, its output thrown away so the screen stays whole).
// An unbound port answers as a PC without a printer does: time-out. Host failures map to the
// INT 17h status bits: no space left (ENOSPC, e.g. /dev/full) is out of paper; a reader that
// has gone (EPIPE), EIO and every other failure is an I/O error. A destination that does not
// take a byte in time (a command that stops reading, a FIFO that is full or has no reader) is
// a printer that does not answer: time-out.
//
// Serial port n is bound by ONDREL_COMn to a host device, FIFO or file, which is both its line
// out and its line in (a loopback plug for a file or FIFO). Sending waits a short bounded time
// for the peer to take the byte and times out otherwise; an unbound port times out on sending
// and never has a byte waiting. A bound file is appended to on sending and read from its start
// on receiving.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ondrel::platform {

class Environment;

// The INT 17h status byte.
struct PrinterStatus {
    static constexpr std::uint8_t timeout = 0x01;
    static constexpr std::uint8_t io_error = 0x08;
    static constexpr std::uint8_t selected = 0x10;
    static constexpr std::uint8_t out_of_paper = 0x20;
    static constexpr std::uint8_t acknowledge = 0x40;
    static constexpr std::uint8_t not_busy = 0x80;
    // A printer that took the byte and waits for more.
    static constexpr std::uint8_t ready = not_busy | selected;

    std::uint8_t bits = 0;
    bool has(std::uint8_t bit) const { return (bits & bit) != 0; }
};

enum class SerialResult : std::uint8_t { ok, timeout, io_error };

// Where each port goes; an empty text leaves the port unbound.
struct PortBindings {
    std::array<std::string, 3> printers;
    std::array<std::string, 4> serial;
    // How long a printer may take to accept one byte (a command that does not read, a FIFO
    // nobody reads) before the port answers time-out.
    int printer_timeout_ms = 10000;
};

class Ports {
  public:
    static constexpr int printer_count = 3;
    static constexpr int serial_count = 4;
    // How long a serial peer may take to accept one byte.
    static constexpr int serial_send_timeout_ms = 200;

    static std::unique_ptr<Ports> from_settings(const Environment& environment);

    explicit Ports(PortBindings bindings);
    ~Ports();
    Ports(const Ports&) = delete;
    Ports& operator=(const Ports&) = delete;

    // INT 17h 00h: sends one byte to printer port 1-3 and answers the status after it.
    PrinterStatus printer_send(int port, std::uint8_t byte);
    // INT 17h 02h: the status without sending.
    PrinterStatus printer_status(int port);

    SerialResult serial_send(int port, std::uint8_t byte);
    // Received bytes waiting to be taken.
    std::uint32_t serial_bytes_waiting(int port);
    // The next received byte, if one is waiting.
    std::optional<std::uint8_t> serial_receive(int port);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ondrel::platform
