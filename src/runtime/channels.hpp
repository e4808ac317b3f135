// Text file channels: numbered access to text files and character devices, line by line.
// The open channels form a list of ChannelRecords, the most recently opened first. Writes are
// not buffered: every text item and every line end is one write to the machine.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/console.hpp"
#include "runtime/text.hpp"

namespace ondrel::platform {
struct Machine;
}

namespace ondrel::runtime {

using ChannelNumber = std::int16_t;

enum class ChannelMode : std::uint8_t { Read, Write, Update };

struct ChannelRecord;

class Channels {
  public:
    Channels(platform::Machine& machine, Console& console);
    ~Channels();
    Channels(const Channels&) = delete;
    Channels& operator=(const Channels&) = delete;

    platform::Machine& machine() { return machine_; }
    Console& console() { return console_; }
    // The head of the list of open channels (most recently opened first); null when none.
    ChannelRecord* first() const { return first_.get(); }
    std::unique_ptr<ChannelRecord>& head() { return first_; }

  private:
    platform::Machine& machine_;
    Console& console_;
    std::unique_ptr<ChannelRecord> first_;
};

void open_channel(Channels& channels, const Text& name, ChannelNumber number, ChannelMode mode,
                  const CallSite& where = CallSite::current());
// -1 at the end of the data, 0 otherwise.
int channel_at_end(Channels& channels, ChannelNumber number,
                   const CallSite& where = CallSite::current());
Text read_line(Channels& channels, ChannelNumber number,
               const CallSite& where = CallSite::current());
void write_text(Channels& channels, ChannelNumber number, const Text& text,
                const CallSite& where = CallSite::current());
void write_line_end(Channels& channels, ChannelNumber number,
                    const CallSite& where = CallSite::current());
std::int32_t channel_length(Channels& channels, ChannelNumber number,
                            const CallSite& where = CallSite::current());
void close_channel(Channels& channels, ChannelNumber number,
                   const CallSite& where = CallSite::current());
void close_all_channels(Channels& channels, const CallSite& where = CallSite::current());
ChannelNumber free_channel_number(const Channels& channels);
// True when the number names an open channel.
bool channel_open(const Channels& channels, ChannelNumber number);

}  // namespace ondrel::runtime
