// The operations of the channel kinds, for the kind table alone (channel_kind_table.cpp): what
// each kind does when the channel layer refills a buffer, writes a text or a line end, tests
// for the end of the data or asks the length. The channel layer reaches them only through the
// table (channel_kinds.hpp); the comments on what each does are at their definitions
// (channel_kinds.cpp).
#pragma once

#include <cstdint>

#include "runtime/channels.hpp"

namespace ondrel::runtime::kind_operations {

// A disk file, through its 128-byte buffer.
void disk_file_fill_buffer(Channels& channels, ChannelRecord& record, const CallSite& where);
void disk_file_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                          const CallSite& where);
void disk_file_write_line_end(Channels& channels, ChannelRecord& record, const CallSite& where);
int disk_file_at_end(Channels& channels, ChannelRecord& record, const CallSite& where);
std::int32_t disk_file_length(Channels& channels, ChannelRecord& record, const CallSite& where);

// A character device of the operating system, a byte at a time.
void character_device_fill_buffer(Channels& channels, ChannelRecord& record, const CallSite& where);
void character_device_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                                 const CallSite& where);
void character_device_write_line_end(Channels& channels, ChannelRecord& record,
                                     const CallSite& where);
int character_device_at_end(Channels& channels, ChannelRecord& record, const CallSite& where);

// What a device does not do: refused as a bad file mode, or nothing at all.
void not_for_this_device(Channels& channels, ChannelRecord& record, const CallSite& where);
void not_for_this_device_text(Channels& channels, ChannelRecord& record, const Text& text,
                              const CallSite& where);
int not_for_this_device_test(Channels& channels, ChannelRecord& record, const CallSite& where);
void nothing_to_write(Channels& channels, ChannelRecord& record, const Text& text,
                      const CallSite& where);
void nothing_to_end(Channels& channels, ChannelRecord& record, const CallSite& where);
std::int32_t nothing_waiting(Channels& channels, ChannelRecord& record, const CallSite& where);

// "KYBD:", "SCRN:" and "CONS:".
void keyboard_fill_buffer(Channels& channels, ChannelRecord& record, const CallSite& where);
void screen_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                       const CallSite& where);
void screen_write_line_end(Channels& channels, ChannelRecord& record, const CallSite& where);
void console_device_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                               const CallSite& where);
void console_device_write_line_end(Channels& channels, ChannelRecord& record,
                                   const CallSite& where);

// The printer ports "LPT1:"-"LPT3:" and the serial ports "COM1:"-"COM4:".
void printer_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                        const CallSite& where);
void printer_write_line_end(Channels& channels, ChannelRecord& record, const CallSite& where);
void serial_fill_buffer(Channels& channels, ChannelRecord& record, const CallSite& where);
void serial_write_text(Channels& channels, ChannelRecord& record, const Text& text,
                       const CallSite& where);
void serial_write_line_end(Channels& channels, ChannelRecord& record, const CallSite& where);
int serial_at_end(Channels& channels, ChannelRecord& record, const CallSite& where);
std::int32_t serial_length(Channels& channels, ChannelRecord& record, const CallSite& where);

}  // namespace ondrel::runtime::kind_operations
