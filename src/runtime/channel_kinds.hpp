// The channel kinds: a disk file, a character device of the operating system, and the eleven
// built-in devices "NULL:", "KYBD:", "SCRN:", "CONS:", "LPT1:"-"LPT3:", "COM1:"-"COM4:". A
// name whose first five characters, upper-cased, are one of these opens the device instead of
// a file. The table holds one entry per kind with every operation the channel layer asks of
// it: fetching input, writing a text, writing a line end, the end-of-data test and the length.
//
// A disk file is read through its 128-byte buffer, positioned explicitly before each block; a
// character device is read a byte at a time. A short write is error 61 on a disk file and 57 on
// a device. Printer ports keep a column and a width (0 and 80) for the whole run: a byte of 0x20
// or more advances the column, and reaching the width sends CR LF; a text item that would pass
// the width but fits in it starts on a new line. The port's status is read after every byte:
// out of paper is error 27, an I/O error 57, a time-out 24.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "runtime/channels.hpp"

namespace ondrel::runtime {

// An operation of a channel kind, called as the function it holds. It has no default: a row
// of the table that leaves one out does not build.
template <typename Function>
class ChannelOperation {
  public:
    // Implicit, so that a row names the function itself.
    constexpr ChannelOperation(Function* function) : function_(function) {}
    constexpr operator Function*() const { return function_; }

  private:
    Function* function_;
};

struct ChannelKindEntry {
    ChannelKind kind = ChannelKind::disk_file;
    std::string_view device_name;  // empty for the operating system's kinds
    bool opens_for_read = false;
    bool opens_for_write = false;
    // A CR LF read is one line end (its LF skipped, also across a buffer edge).
    bool cr_lf_is_one_line_end = false;
    // Refills a used-up read buffer: afterwards record.valid bytes stand from index 0 (none
    // when the data has ended).
    ChannelOperation<void(Channels&, ChannelRecord&, const CallSite&)> fill_buffer;
    ChannelOperation<void(Channels&, ChannelRecord&, const Text&, const CallSite&)> write_text;
    ChannelOperation<void(Channels&, ChannelRecord&, const CallSite&)> write_line_end;
    // -1 at the end of the data, 0 otherwise.
    ChannelOperation<int(Channels&, ChannelRecord&, const CallSite&)> at_end;
    ChannelOperation<std::int32_t(Channels&, ChannelRecord&, const CallSite&)> length;
};

// True when the rows are one per kind, in the order of ChannelKind: the table is held to it at
// compile time (and each row names every operation, or it does not build).
constexpr bool channel_kind_rows_complete(std::span<const ChannelKindEntry> rows) {
    if (rows.size() != channel_kind_count)
        return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<std::size_t>(rows[i].kind) != i) {
            return false;
        }
    }
    return true;
}

const ChannelKindEntry& channel_kind_entry(ChannelKind kind);

// The built-in device whose name the prepared (upper-cased) name starts with.
std::optional<ChannelKind> builtin_device_named(const Text& prepared_name);
bool is_builtin_device(ChannelKind kind);

// The end of the run: each printer port closed, what prints on it finished; a fault raises its
// error as after a byte (a printer command that failed is an I/O error, 57).
void close_printer_ports(Channels& channels, const CallSite& where);

// Refills the read buffer when every byte in it has been taken.
void channel_fill_if_used_up(Channels& channels, ChannelRecord& record, const CallSite& where);

}  // namespace ondrel::runtime
