// Text file channels: numbered access to text files and character devices, line by line.
// The open channels form a list of ChannelRecords, the most recently opened first. Writes are
// not buffered: every text item and every line end is one write to the machine. Reading goes
// through a 128-byte buffer per channel, positioned explicitly before each block.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/bios_teletype.hpp"
#include "platform/dos_file_system.hpp"
#include "runtime/console.hpp"
#include "runtime/text.hpp"

namespace ondrel::platform {
struct Machine;
}

namespace ondrel::runtime {

using ChannelNumber = std::int16_t;

enum class ChannelMode : std::uint8_t { Read, Write, Update };

// What a channel reaches: the eleven built-in devices in the order of their names ("NULL:",
// "KYBD:", "SCRN:", "CONS:", "LPT1:".."LPT3:", "COM1:".."COM4:"), then a character device of
// the operating system, then a disk file. The values index the channel kind table.
enum class ChannelKind : std::uint8_t {
    null,
    kybd,
    scrn,
    cons,
    lpt1,
    lpt2,
    lpt3,
    com1,
    com2,
    com3,
    com4,
    character_device,
    disk_file,
};

// disk_file is the last kind.
inline constexpr std::size_t channel_kind_count =
    static_cast<std::size_t>(ChannelKind::disk_file) + 1;
inline constexpr std::uint16_t read_buffer_size = 128;

// One open channel, owned by the list from a successful open until its close.
struct ChannelRecord {
    std::unique_ptr<ChannelRecord> next;
    ChannelNumber number = 0;
    platform::Handle handle = 0;  // not used for the built-in devices
    ChannelKind kind = ChannelKind::disk_file;
    ChannelMode mode = ChannelMode::Read;
    platform::AccessMode access = platform::AccessMode::read_only;
    std::uint16_t device_info = 0;    // bit 7: character device; bit 6: input available
    std::uint32_t buffer_offset = 0;  // file offset of the first byte held in the buffer
    std::uint16_t buffer_size = 0;    // 128 for Read, 1 for Write and Update
    std::uint16_t index = 0;          // read index (Read) or output column (Write)
    std::uint16_t valid = 0;          // valid bytes in the buffer
    std::vector<std::uint8_t> buffer;
};

// A printer port's state, kept for the whole run: the output column and the line width.
struct PrinterPortState {
    int column = 0;
    int width = 80;
};

// A serial port's state, kept for the whole run: the last byte it received was a CR, so an LF
// that it receives next (however much later) is the rest of that line end.
struct SerialPortState {
    bool received_cr = false;
};

class Channels {
  public:
    Channels(platform::Machine& machine, Console& console);
    ~Channels();
    Channels(const Channels&) = delete;
    Channels& operator=(const Channels&) = delete;

    Console& console() { return console_; }
    // The head of the list of open channels (most recently opened first); null when none.
    ChannelRecord* first() const { return first_.get(); }
    std::unique_ptr<ChannelRecord>& head() { return first_; }

    // Printer ports 1-3 (index 0-2).
    PrinterPortState& printer(int port) { return printers_[static_cast<std::size_t>(port - 1)]; }
    // Serial ports 1-4 (index 0-3).
    SerialPortState& serial(int port) { return serials_[static_cast<std::size_t>(port - 1)]; }

  private:
    friend platform::Machine& machine_parts(Channels& channels);
    friend platform::DosConsoleOutput& channels_console_output(Channels& channels);

    platform::Machine& machine_;
    Console& console_;
    std::unique_ptr<ChannelRecord> first_;
    std::array<PrinterPortState, 3> printers_{};
    std::array<SerialPortState, 4> serials_{};
    platform::DosConsoleOutput console_output_;
};

void open_channel(Channels& channels, const Text& name, ChannelNumber number, ChannelMode mode,
                  const CallSite& where = SourceLocation::current());
// -1 at the end of the data, 0 otherwise.
int channel_at_end(Channels& channels, ChannelNumber number,
                   const CallSite& where = SourceLocation::current());
Text read_line(Channels& channels, ChannelNumber number,
               const CallSite& where = SourceLocation::current());
void write_text(Channels& channels, ChannelNumber number, const Text& text,
                const CallSite& where = SourceLocation::current());
void write_line_end(Channels& channels, ChannelNumber number,
                    const CallSite& where = SourceLocation::current());
// A disk file's length of 2 GiB or more does not fit and is error 75, as is reading past it.
std::int32_t channel_length(Channels& channels, ChannelNumber number,
                            const CallSite& where = SourceLocation::current());
void close_channel(Channels& channels, ChannelNumber number,
                   const CallSite& where = SourceLocation::current());
void close_all_channels(Channels& channels, const CallSite& where = SourceLocation::current());
ChannelNumber free_channel_number(const Channels& channels);
// True when the number names an open channel.
bool channel_open(const Channels& channels, ChannelNumber number);

}  // namespace ondrel::runtime
