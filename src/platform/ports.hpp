// The printer ports LPT1-LPT3 (BIOS INT 17h) and the serial ports COM1-COM4. Ports are
// counted from 1. An unbound printer port answers as a PC without a printer does: time-out;
// an unbound serial port times out on sending and never has a byte waiting.
#pragma once

#include <cstdint>
#include <optional>

namespace ondrel::platform {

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

class Ports {
  public:
    static constexpr int printer_count = 3;
    static constexpr int serial_count = 4;

    Ports() = default;
    virtual ~Ports() = default;
    Ports(const Ports&) = delete;
    Ports& operator=(const Ports&) = delete;

    // INT 17h 00h: sends one byte to printer port 1-3 and answers the status after it.
    virtual PrinterStatus printer_send(int port, std::uint8_t byte) = 0;
    // INT 17h 02h: the status without sending.
    virtual PrinterStatus printer_status(int port) = 0;
    // The end of the run: the port's destination is closed and everything that prints on it
    // has finished (at most the printer time-out). The status tells how: ready, an I/O error
    // when the printing failed, time-out when it did not finish in time. A port never used,
    // or one whose fault was already answered, is ready.
    virtual PrinterStatus printer_close(int port) = 0;

    virtual SerialResult serial_send(int port, std::uint8_t byte) = 0;
    // Received bytes waiting to be taken.
    virtual std::uint32_t serial_bytes_waiting(int port) = 0;
    // The next received byte, if one is waiting.
    virtual std::optional<std::uint8_t> serial_receive(int port) = 0;
};

}  // namespace ondrel::platform
