// The operations of the channel kinds; their table is channel_kind_table.cpp. See
// channel_kinds.hpp.
#include "runtime/channel_kinds.hpp"

#include <array>
#include <span>

#include "platform/control_codes.hpp"
#include "platform/dos_file_system.hpp"
#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/ports.hpp"
#include "runtime/channel_kind_operations.hpp"
#include "runtime/error_table.hpp"
#include "runtime/machine_parts.hpp"

namespace ondrel::runtime {

namespace {

using platform::control_code::cr;
using platform::control_code::ctrl_z;
using platform::control_code::lf;

// Lengths and file positions are 32-bit signed numbers in this layer. One that does not fit
// (a file of 2 GiB or more) is refused as an access error, never handed on wrapped.
constexpr std::uint64_t largest_position = INT32_MAX;

constexpr std::array<std::uint8_t, 2> line_end_bytes = {cr, lf};

platform::DosFileSystem& dos(Channels& channels) {
    return *machine_parts(channels).dos;
}

std::span<const std::uint8_t> bytes_of(const Text& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void write_bytes(Channels& channels, ChannelRecord& record, std::span<const std::uint8_t> bytes,
                 RuntimeError short_write_error, const CallSite& where) {
    if (bytes.empty())
        return;
    std::uint16_t written = checked(dos(channels).write(record.handle, bytes), where);
    if (written < bytes.size())
        raise_error(short_write_error, where);
}

// DOS's CON writes through the BIOS teletype, which moves the hardware cursor: the console
// goes on from there, as after "CONS:", so that what was written is not written over.
void follow_console_output(Channels& channels, const ChannelRecord& record) {
    if (platform::DeviceInfo{record.device_info}.is_console_output())
        console_adopt_hardware_cursor(channels.console());
}

int printer_port(ChannelKind kind) {
    return static_cast<int>(kind) - static_cast<int>(ChannelKind::lpt1) + 1;
}

int serial_port(ChannelKind kind) {
    return static_cast<int>(kind) - static_cast<int>(ChannelKind::com1) + 1;
}

// A printer's status as its error: out of paper, I/O error, time-out.
void raise_printer_fault(platform::PrinterStatus status, const CallSite& where) {
    if (status.has(platform::PrinterStatus::out_of_paper))
        raise_error(RuntimeError::out_of_paper, where);
    if (status.has(platform::PrinterStatus::io_error))
        raise_error(RuntimeError::device_io_error, where);
    if (status.has(platform::PrinterStatus::timeout))
        raise_error(RuntimeError::device_timeout, where);
}

// One byte to a printer port, then its status.
void printer_send(Channels& channels, int port, std::uint8_t byte, const CallSite& where) {
    platform::Ports* ports = machine_parts(channels).ports;
    raise_printer_fault(ports != nullptr
                            ? ports->printer_send(port, byte)
                            : platform::PrinterStatus{platform::PrinterStatus::timeout},
                        where);
}

void printer_new_line(Channels& channels, int port, const CallSite& where) {
    printer_send(channels, port, cr, where);
    printer_send(channels, port, lf, where);
    channels.printer(port).column = 0;
}

void serial_send(Channels& channels, int port, std::uint8_t byte, const CallSite& where) {
    platform::Ports* ports = machine_parts(channels).ports;
    platform::SerialResult result =
        ports != nullptr ? ports->serial_send(port, byte) : platform::SerialResult::timeout;
    if (result == platform::SerialResult::timeout)
        raise_error(RuntimeError::device_timeout, where);
    if (result == platform::SerialResult::io_error)
        raise_error(RuntimeError::device_io_error, where);
}

}  // namespace

namespace kind_operations {

// The buffer refill of a disk file: the offset moves past the bytes consumed, the file is
// positioned there explicitly and up to a buffer full is read.
void disk_file_fill_buffer(Channels& channels, ChannelRecord& record, const CallSite& where) {
    if (std::uint64_t{record.buffer_offset} + record.valid > largest_position)
        raise_error(RuntimeError::path_file_access, where);
    record.buffer_offset += record.valid;
    record.index = 0;
    record.valid = 0;
    checked(dos(channels).seek(record.handle, static_cast<std::int32_t>(record.buffer_offset),
                               platform::SeekOrigin::start),
            where);
    record.valid = checked(dos(channels).read(record.handle, record.buffer), where);
}

void disk_file_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                          const CallSite& where) {
    write_bytes(channels, record, bytes_of(text), RuntimeError::disk_full, where);
}

void disk_file_write_line_end(Channels& channels, ChannelRecord& record, const CallSite& where) {
    write_bytes(channels, record, line_end_bytes, RuntimeError::disk_full, where);
}

int disk_file_at_end(Channels& channels, ChannelRecord& record, const CallSite& where) {
    if (record.mode != ChannelMode::Read)
        raise_error(RuntimeError::bad_file_mode, where);
    channel_fill_if_used_up(channels, record, where);
    // The byte is only looked at: a Ctrl-Z stays the next byte for good.
    return record.valid == 0 || record.buffer[record.index] == ctrl_z ? -1 : 0;
}

std::int32_t disk_file_length(Channels& channels, ChannelRecord& record, const CallSite& where) {
    platform::DosFileSystem& files = dos(channels);
    std::uint32_t here =
        checked(files.seek(record.handle, 0, platform::SeekOrigin::current), where);
    std::uint32_t end = checked(files.seek(record.handle, 0, platform::SeekOrigin::end), where);
    checked(files.seek(record.handle, static_cast<std::int32_t>(here), platform::SeekOrigin::start),
            where);
    // Refused before the caller writes any part of the number; the position is back.
    if (end > largest_position)
        raise_error(RuntimeError::path_file_access, where);
    return static_cast<std::int32_t>(end);
}

// A character device is read one byte at a time.
void character_device_fill_buffer(Channels& channels, ChannelRecord& record,
                                  const CallSite& where) {
    record.index = 0;
    record.valid = 0;
    record.valid =
        checked(dos(channels).read(record.handle, std::span(record.buffer.data(), 1)), where);
}

void character_device_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                                 const CallSite& where) {
    write_bytes(channels, record, bytes_of(text), RuntimeError::device_io_error, where);
    follow_console_output(channels, record);
}

void character_device_write_line_end(Channels& channels, ChannelRecord& record,
                                     const CallSite& where) {
    write_bytes(channels, record, line_end_bytes, RuntimeError::device_io_error, where);
    follow_console_output(channels, record);
}

int character_device_at_end(Channels& channels, ChannelRecord& record, const CallSite& where) {
    platform::DeviceInfo info = checked(dos(channels).device_info(record.handle), where);
    record.device_info = info.word;
    return info.input_available() ? 0 : -1;
}

std::int32_t nothing_waiting(Channels&, ChannelRecord&, const CallSite&) {
    return 0;
}

void not_for_this_device(Channels&, ChannelRecord&, const CallSite& where) {
    raise_error(RuntimeError::bad_file_mode, where);
}

void not_for_this_device_text(Channels&, ChannelRecord&, const Text&, const CallSite& where) {
    raise_error(RuntimeError::bad_file_mode, where);
}

int not_for_this_device_test(Channels&, ChannelRecord&, const CallSite& where) {
    raise_error(RuntimeError::bad_file_mode, where);
}

void nothing_to_write(Channels&, ChannelRecord&, const Text&, const CallSite&) {}
void nothing_to_end(Channels&, ChannelRecord&, const CallSite&) {}

// "KYBD:": one key a byte, without echo.
void keyboard_fill_buffer(Channels& channels, ChannelRecord& record, const CallSite&) {
    record.index = 0;
    record.valid = 0;
    platform::Keyboard* keyboard = machine_parts(channels).keyboard;
    if (keyboard == nullptr)
        return;
    std::optional<platform::Key> key = keyboard->read_key();
    if (!key)
        throw InputEnded{};
    record.buffer[0] = key->code;
    record.valid = 1;
}

void screen_write_text(Channels& channels, ChannelRecord&, const Text& text, const CallSite&) {
    console_write_text(channels.console(), text);
}

void screen_write_line_end(Channels& channels, ChannelRecord&, const CallSite&) {
    console_line_end(channels.console());
}

// "CONS:" goes byte by byte through DOS's console output, which moves the hardware cursor;
// the console then goes on from there so that what was written is not written over.
void console_device_write_text(Channels& channels, ChannelRecord&, const Text& text,
                               const CallSite&) {
    if (text.empty())
        return;
    for (char c : text) {
        channels_console_output(channels).write(static_cast<std::uint8_t>(c));
    }
    console_adopt_hardware_cursor(channels.console());
}

void console_device_write_line_end(Channels& channels, ChannelRecord&, const CallSite&) {
    channels_console_output(channels).write(cr);
    channels_console_output(channels).write(lf);
    console_adopt_hardware_cursor(channels.console());
}

void printer_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                        const CallSite& where) {
    int port = printer_port(record.kind);
    PrinterPortState& state = channels.printer(port);
    auto length = static_cast<long>(text.size());
    if (state.column + length > state.width && length <= state.width) {
        printer_new_line(channels, port, where);
    }
    for (char c : text) {
        auto byte = static_cast<std::uint8_t>(c);
        printer_send(channels, port, byte, where);
        if (byte >= 0x20 && ++state.column >= state.width) {
            printer_new_line(channels, port, where);
        }
    }
}

void printer_write_line_end(Channels& channels, ChannelRecord& record, const CallSite& where) {
    printer_new_line(channels, printer_port(record.kind), where);
}

void serial_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                       const CallSite& where) {
    for (char c : text) {
        serial_send(channels, serial_port(record.kind), static_cast<std::uint8_t>(c), where);
    }
}

void serial_write_line_end(Channels& channels, ChannelRecord& record, const CallSite& where) {
    serial_send(channels, serial_port(record.kind), cr, where);
    serial_send(channels, serial_port(record.kind), lf, where);
}

// Takes what the port has received, up to a buffer full; nothing waiting ends the data. A line
// sends its CR and LF as two bytes that need not arrive together: an LF received right after a
// CR that was taken earlier is dropped here, as the LF of a CR LF in the buffer is.
void serial_fill_buffer(Channels& channels, ChannelRecord& record, const CallSite&) {
    record.index = 0;
    record.valid = 0;
    platform::Ports* ports = machine_parts(channels).ports;
    if (ports == nullptr)
        return;
    int port = serial_port(record.kind);
    SerialPortState& state = channels.serial(port);
    while (record.valid < record.buffer.size()) {
        std::optional<std::uint8_t> byte = ports->serial_receive(port);
        if (!byte)
            break;
        const bool rest_of_line_end = state.received_cr && *byte == lf;
        state.received_cr = *byte == cr;
        if (!rest_of_line_end)
            record.buffer[record.valid++] = *byte;
    }
}

int serial_at_end(Channels& channels, ChannelRecord& record, const CallSite& where) {
    if (record.index < record.valid)
        return 0;
    platform::Ports* ports = machine_parts(channels).ports;
    const int port = serial_port(record.kind);
    bool waiting = ports != nullptr && ports->serial_bytes_waiting(port) > 0;
    // What waits may be only the LF of a line already ended: taken now, it leaves no data.
    if (waiting && channels.serial(port).received_cr) {
        serial_fill_buffer(channels, record, where);
        return record.valid > 0 || ports->serial_bytes_waiting(port) > 0 ? 0 : -1;
    }
    return waiting ? 0 : -1;
}

// Received bytes waiting on the port, with those already taken into the buffer.
std::int32_t serial_length(Channels& channels, ChannelRecord& record, const CallSite&) {
    platform::Ports* ports = machine_parts(channels).ports;
    std::uint32_t waiting =
        ports != nullptr ? ports->serial_bytes_waiting(serial_port(record.kind)) : 0;
    if (record.index < record.valid)
        waiting += record.valid - record.index;
    return static_cast<std::int32_t>(waiting);
}

}  // namespace kind_operations

void close_printer_ports(Channels& channels, const CallSite& where) {
    platform::Ports* ports = machine_parts(channels).ports;
    if (ports == nullptr)
        return;
    for (int port = 1; port <= platform::Ports::printer_count; ++port) {
        raise_printer_fault(ports->printer_close(port), where);
    }
}

void channel_fill_if_used_up(Channels& channels, ChannelRecord& record, const CallSite& where) {
    if (record.index >= record.valid) {
        channel_kind_entry(record.kind).fill_buffer(channels, record, where);
    }
}

}  // namespace ondrel::runtime
