// The DOS character devices. See standard_devices.hpp.
#include "platform/standard_devices.hpp"

#include "platform/keyboard.hpp"
#include "platform/ports.hpp"
#include "platform/video.hpp"

namespace ondrel::platform {

namespace {

// 0 for devices that are not printer ports.
int printer_port_of(DosDevice device) {
    switch (device) {
        case DosDevice::prn:
        case DosDevice::lpt1:
            return 1;
        case DosDevice::lpt2:
            return 2;
        case DosDevice::lpt3:
            return 3;
        default:
            return 0;
    }
}

int serial_port_of(DosDevice device) {
    switch (device) {
        case DosDevice::aux:
        case DosDevice::com1:
            return 1;
        case DosDevice::com2:
            return 2;
        case DosDevice::com3:
            return 3;
        case DosDevice::com4:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

// The video, ports and keyboard are borrowed, so they must outlive this object.
StandardDevices::StandardDevices(Video& video, Ports& ports, Keyboard* keyboard)
    : ports_(ports), keyboard_(keyboard), console_output_(&video) {}

// Success answers the full length. A port failure stops at the byte that met it and answers only
// the error, so the caller does not learn how many bytes went out before.
DosResult<std::uint16_t> StandardDevices::device_write(DosDevice device,
                                                       std::span<const std::uint8_t> bytes) {
    auto taken = static_cast<std::uint16_t>(bytes.size());
    if (device == DosDevice::con) {
        for (std::uint8_t byte : bytes)
            console_output_.write(byte);
        return taken;
    }
    if (device == DosDevice::nul)
        return taken;
    if (int port = printer_port_of(device); port != 0) {
        for (std::uint8_t byte : bytes) {
            PrinterStatus status = ports_.printer_send(port, byte);
            // Several status bits can be set at once, and the order of the tests decides: 0x28,
            // out of paper with an I/O error, is answered as out of paper.
            if (status.has(PrinterStatus::out_of_paper))
                return DosError::out_of_paper;
            if (status.has(PrinterStatus::io_error))
                return DosError::general_failure;
            if (status.has(PrinterStatus::timeout))
                return DosError::drive_not_ready;
        }
        return taken;
    }
    int port = serial_port_of(device);
    for (std::uint8_t byte : bytes) {
        SerialResult result = ports_.serial_send(port, byte);
        if (result == SerialResult::timeout)
            return DosError::drive_not_ready;
        if (result == SerialResult::io_error)
            return DosError::general_failure;
    }
    return taken;
}

// CON waits for a key, while a serial port gives only what has already arrived.
DosResult<std::uint16_t> StandardDevices::device_read(DosDevice device,
                                                      std::span<std::uint8_t> buffer) {
    std::uint16_t count = 0;
    // An empty buffer returns before read_key, so no key is taken and lost.
    if (device == DosDevice::con) {
        // Raw input: one key, no echo; the end of the keyboard input is the end of the data.
        if (keyboard_ == nullptr || buffer.empty())
            return count;
        std::optional<Key> key = keyboard_->read_key();
        if (!key)
            return count;
        // The scan code is dropped: a cursor or function key reads as a single byte 0.
        buffer[0] = key->code;
        return std::uint16_t{1};
    }
    int port = serial_port_of(device);
    if (port == 0)
        return count;  // NUL and the printers give nothing
    // Stops at the first moment with no byte waiting, so a short count, or 0, is a normal answer
    // and not an error.
    while (count < buffer.size()) {
        std::optional<std::uint8_t> byte = ports_.serial_receive(port);
        if (!byte)
            break;
        buffer[count++] = *byte;
    }
    return count;
}

// Takes nothing from the device, so a following device_read still gets the key or byte.
bool StandardDevices::device_input_available(DosDevice device) {
    if (device == DosDevice::con)
        return keyboard_ != nullptr && keyboard_->key_available();
    int port = serial_port_of(device);
    // Port 0 marks a device that is not serial, such as NUL or a printer; it answers false without
    // asking the ports.
    return port != 0 && ports_.serial_bytes_waiting(port) > 0;
}

}  // namespace ondrel::platform
