// The built-in devices and the channel kind table. See builtin_devices.hpp.
#include "runtime/builtin_devices.hpp"

#include "platform/keyboard.hpp"
#include "platform/machine.hpp"
#include "platform/ports.hpp"
#include "runtime/machine_parts.hpp"

namespace ondrel::runtime {

namespace {

constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;

// Counts from 1 and relies on the printer kinds standing next to each other in ChannelKind; the
// result has meaning only for those kinds.
int printer_port(ChannelKind kind) {
    return static_cast<int>(kind) - static_cast<int>(ChannelKind::lpt1) + 1;
}

int serial_port(ChannelKind kind) {
    return static_cast<int>(kind) - static_cast<int>(ChannelKind::com1) + 1;
}

// A range test, so com1 to com4 must stay adjacent in ChannelKind with no other kind between them.
bool is_serial(ChannelKind kind) {
    return kind >= ChannelKind::com1 && kind <= ChannelKind::com4;
}

// Stands in the table for an operation the device lacks, so the slot is never null and a call ends
// in the bad file mode error.
void not_for_this_device(Channels&, ChannelRecord&, const CallSite& where) {
    raise_error(RuntimeError::bad_file_mode, where);
}

void not_for_this_device_text(Channels&, ChannelRecord&, const Text&, const CallSite& where) {
    raise_error(RuntimeError::bad_file_mode, where);
}

void nothing_to_write(Channels&, ChannelRecord&, const Text&, const CallSite&) {}
void nothing_to_end(Channels&, ChannelRecord&, const CallSite&) {}

// "KYBD:": one key a byte, without echo.
void keyboard_fill_buffer(Channels& channels, ChannelRecord& record, const CallSite&) {
    // The record is emptied before anything can return or throw, so no old bytes pass for new
    // input.
    record.index = 0;
    record.valid = 0;
    platform::Keyboard* keyboard = machine_parts(channels).keyboard;
    // Without a keyboard the buffer stays empty, which a reader sees as the end of the data. A
    // keyboard that has no more keys is treated differently below: it throws.
    if (keyboard == nullptr)
        return;
    std::optional<platform::Key> key = keyboard->read_key();
    if (!key)
        throw InputEnded{};
    // One key is taken per refill, so nothing is read ahead of what the program asks for.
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
    // An empty text moves no cursor, so the console keeps its own position instead of taking over
    // the hardware one.
    if (text.empty())
        return;
    for (char c : text) {
        channels.console_output().write(static_cast<std::uint8_t>(c));
    }
    channels.console().adopt_hardware_cursor();
}

void console_device_write_line_end(Channels& channels, ChannelRecord&, const CallSite&) {
    channels.console_output().write(cr);
    channels.console_output().write(lf);
    channels.console().adopt_hardware_cursor();
}

// A printer's status as its error: out of paper, I/O error, time-out.
void raise_printer_fault(platform::PrinterStatus status, const CallSite& where) {
    // Several bits may be set at once; the order of these tests decides which error is raised,
    // with out of paper first and time-out last.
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
    // Missing ports count as a time-out, so a print raises an error instead of vanishing silently.
    raise_printer_fault(ports != nullptr
                            ? ports->printer_send(port, byte)
                            : platform::PrinterStatus{platform::PrinterStatus::timeout},
                        where);
}

void printer_new_line(Channels& channels, int port, const CallSite& where) {
    printer_send(channels, port, cr, where);
    printer_send(channels, port, lf, where);
    // The column goes back to 0 only after both bytes went through without a fault.
    channels.printer(port).column = 0;
}

void printer_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                        const CallSite& where) {
    int port = printer_port(record.kind);
    // This must be a reference: printer_new_line resets the column through the channels, and the
    // loop below has to see that reset.
    PrinterPortState& state = channels.printer(port);
    auto length = static_cast<long>(text.size());
    // With width 80 and column 75, a text of 10 starts on a new line. A text of 100 could not fit
    // on any line, so it starts at column 75 and is broken after 5 characters. From column 70 a
    // text of 10 fits exactly and stays.
    if (state.column + length > state.width && length <= state.width) {
        printer_new_line(channels, port, where);
    }
    for (char c : text) {
        // The cast comes before the comparison because char may be signed: a code of 0x80 or more
        // would be negative and would not count as printable.
        auto byte = static_cast<std::uint8_t>(c);
        printer_send(channels, port, byte, where);
        // Control bytes are sent but leave the column alone, even a CR inside the text. The break
        // comes as soon as the last column is filled, not when the next character arrives.
        if (byte >= 0x20 && ++state.column >= state.width) {
            printer_new_line(channels, port, where);
        }
    }
}

void printer_write_line_end(Channels& channels, ChannelRecord& record, const CallSite& where) {
    printer_new_line(channels, printer_port(record.kind), where);
}

void serial_send(Channels& channels, int port, std::uint8_t byte, const CallSite& where) {
    platform::Ports* ports = machine_parts(channels).ports;
    // As with the printers, missing ports are reported as a time-out. A result that is neither of
    // the two faults below counts as sent.
    platform::SerialResult result =
        ports != nullptr ? ports->serial_send(port, byte) : platform::SerialResult::timeout;
    if (result == platform::SerialResult::timeout)
        raise_error(RuntimeError::device_timeout, where);
    if (result == platform::SerialResult::io_error)
        raise_error(RuntimeError::device_io_error, where);
}

void serial_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                       const CallSite& where) {
    // Bytes leave one by one, so when an error is raised the bytes before it have already been
    // sent.
    for (char c : text) {
        serial_send(channels, serial_port(record.kind), static_cast<std::uint8_t>(c), where);
    }
}

void serial_write_line_end(Channels& channels, ChannelRecord& record, const CallSite& where) {
    serial_send(channels, serial_port(record.kind), cr, where);
    serial_send(channels, serial_port(record.kind), lf, where);
}

// Takes what the port has received, up to a buffer full; nothing waiting ends the data.
void serial_fill_buffer(Channels& channels, ChannelRecord& record, const CallSite&) {
    // Both are reset first, so returning early without ports leaves an empty buffer, the sign that
    // no data is there.
    record.index = 0;
    record.valid = 0;
    platform::Ports* ports = machine_parts(channels).ports;
    if (ports == nullptr)
        return;
    int port = serial_port(record.kind);
    // When the buffer fills up, the rest stays with the port for the next refill. An empty result
    // is an end only for now, since a later refill may find new bytes.
    while (record.valid < record.buffer.size()) {
        std::optional<std::uint8_t> byte = ports->serial_receive(port);
        if (!byte)
            break;
        record.buffer[record.valid++] = *byte;
    }
}

using Entry = ChannelKindEntry;

// One entry per kind, in the order of ChannelKind.
const std::array<Entry, channel_kind_count> kind_table = {{
    {"NULL:", false, true, not_for_this_device, nothing_to_write, nothing_to_end},
    {"KYBD:", true, false, keyboard_fill_buffer, not_for_this_device_text, not_for_this_device},
    {"SCRN:", false, true, not_for_this_device, screen_write_text, screen_write_line_end},
    {"CONS:", false, true, not_for_this_device, console_device_write_text,
     console_device_write_line_end},
    {"LPT1:", false, true, not_for_this_device, printer_write_text, printer_write_line_end},
    {"LPT2:", false, true, not_for_this_device, printer_write_text, printer_write_line_end},
    {"LPT3:", false, true, not_for_this_device, printer_write_text, printer_write_line_end},
    {"COM1:", true, true, serial_fill_buffer, serial_write_text, serial_write_line_end},
    {"COM2:", true, true, serial_fill_buffer, serial_write_text, serial_write_line_end},
    {"COM3:", true, true, serial_fill_buffer, serial_write_text, serial_write_line_end},
    {"COM4:", true, true, serial_fill_buffer, serial_write_text, serial_write_line_end},
    {"", true, true, character_device_fill_buffer, character_device_write_text,
     character_device_write_line_end},
    {"", true, true, disk_file_fill_buffer, disk_file_write_text, disk_file_write_line_end},
}};

}  // namespace

// The kind's number is the index, unchecked, so a new kind needs its table row at the same place
// as in ChannelKind.
const ChannelKindEntry& channel_kind_entry(ChannelKind kind) {
    return kind_table[static_cast<std::size_t>(kind)];
}

std::optional<ChannelKind> builtin_device_named(const Text& prepared_name) {
    // The view below takes exactly five characters, so a shorter name must be turned away first.
    if (prepared_name.size() < 5)
        return std::nullopt;
    std::string_view start(prepared_name.data(), 5);
    for (std::size_t i = 0; i < kind_table.size(); ++i) {
        // Only the start is compared, so "COM1:" with anything after it still selects that port.
        // The rows with an empty name belong to the operating system's kinds and are not found by
        // name.
        if (!kind_table[i].device_name.empty() && kind_table[i].device_name == start) {
            return static_cast<ChannelKind>(i);
        }
    }
    return std::nullopt;
}

// Relies on the built-in kinds all standing before character_device in ChannelKind.
bool is_builtin_device(ChannelKind kind) {
    return kind < ChannelKind::character_device;
}

int builtin_device_at_end(Channels& channels, ChannelRecord& record, const CallSite& where) {
    if (!is_serial(record.kind))
        raise_error(RuntimeError::bad_file_mode, where);
    // Bytes already taken into the buffer are no longer counted by the port, so they are looked at
    // first; asking the port alone would report the end too early.
    if (record.index < record.valid)
        return 0;
    platform::Ports* ports = machine_parts(channels).ports;
    bool waiting = ports != nullptr && ports->serial_bytes_waiting(serial_port(record.kind)) > 0;
    return waiting ? 0 : -1;
}

std::int32_t builtin_device_length(Channels& channels, const ChannelRecord& record) {
    if (!is_serial(record.kind))
        return 0;
    platform::Ports* ports = machine_parts(channels).ports;
    std::uint32_t waiting =
        ports != nullptr ? ports->serial_bytes_waiting(serial_port(record.kind)) : 0;
    // Adds the unread part of the buffer: with index 5, valid 8 and 10 bytes at the port the
    // length is 13. The test keeps the unsigned subtraction from wrapping.
    if (record.index < record.valid)
        waiting += record.valid - record.index;
    return static_cast<std::int32_t>(waiting);
}

void close_printer_ports(Channels& channels, const CallSite& where) {
    platform::Ports* ports = machine_parts(channels).ports;
    // With no ports there is nothing to finish, so this returns quietly, whereas a send would
    // raise a time-out.
    if (ports == nullptr)
        return;
    // Ports are numbered from 1, as printer_port gives them, so the upper bound is included.
    for (int port = 1; port <= platform::Ports::printer_count; ++port) {
        raise_printer_fault(ports->printer_close(port), where);
    }
}

}  // namespace ondrel::runtime
