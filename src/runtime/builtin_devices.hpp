// The channel kind table and the eleven built-in devices of the channel layer: "NULL:",
// "KYBD:", "SCRN:", "CONS:", "LPT1:"-"LPT3:", "COM1:"-"COM4:". A name whose first five
// characters, upper-cased, are one of these opens the device instead of a file. Fetching input,
// writing a text and writing a line end dispatch through the table, one entry per kind; the
// end-of-data test and the length test the kind directly.
//
// Printer ports keep a column and a width (0 and 80) for the whole run: a byte of 0x20 or more
// advances the column, and reaching the width sends CR LF; a text item that would pass the
// width but fits in it starts on a new line. The port's status is read after every byte: out
// of paper is error 27, an I/O error 57, a time-out 24.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/channels.hpp"

namespace ondrel::runtime {

struct ChannelKindEntry {
    std::string_view device_name;  // empty for the operating system's kinds
    bool opens_for_read = false;
    bool opens_for_write = false;
    // Refills a used-up read buffer: afterwards record.valid bytes stand from index 0 (none
    // when the data has ended).
    void (*fill_buffer)(Channels&, ChannelRecord&, const CallSite&) = nullptr;
    void (*write_text)(Channels&, ChannelRecord&, const Text&, const CallSite&) = nullptr;
    void (*write_line_end)(Channels&, ChannelRecord&, const CallSite&) = nullptr;
};

const ChannelKindEntry& channel_kind_entry(ChannelKind kind);

// The built-in device whose name the prepared (upper-cased) name starts with.
std::optional<ChannelKind> builtin_device_named(const Text& prepared_name);
bool is_builtin_device(ChannelKind kind);

// The end-of-data test of a built-in device: -1 or 0 for the serial ports, error 54 else.
int builtin_device_at_end(Channels& channels, ChannelRecord& record, const CallSite& where);
// Received bytes waiting on a serial port, 0 for the other devices.
std::int32_t builtin_device_length(Channels& channels, const ChannelRecord& record);

// The end of the run: each printer port closed, what prints on it finished; a fault raises its
// error as after a byte (a printer command that failed is an I/O error, 57).
void close_printer_ports(Channels& channels, const CallSite& where);

// The operating system's kinds, carried out by the channel layer itself.
void disk_file_fill_buffer(Channels& channels, ChannelRecord& record, const CallSite& where);
void character_device_fill_buffer(Channels& channels, ChannelRecord& record, const CallSite& where);
void disk_file_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                          const CallSite& where);
void disk_file_write_line_end(Channels& channels, ChannelRecord& record, const CallSite& where);
void character_device_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                                 const CallSite& where);
void character_device_write_line_end(Channels& channels, ChannelRecord& record,
                                     const CallSite& where);

}  // namespace ondrel::runtime
