// The two "properties" reports. The second stores the length into a 16-bit integer: a file
// of 32,768 bytes or more overflows it, and the program ends with error 6 right after the
// "Filename:" line (channel 7, still open, is closed by the end processing). The attribute
// line is written only for the exact values 0, 1, 2 and 32.
#include "commands/properties.hpp"

#include <array>
#include <cstdint>
#include <limits>

#include "runtime/channels.hpp"
#include "runtime/console.hpp"
#include "runtime/disk_services.hpp"
#include "runtime/number_text.hpp"

namespace ondrel::commands {

namespace {

using runtime::ChannelMode;
using runtime::ChannelNumber;
using runtime::Place;
using runtime::Text;

// Each report closes its own channel before it returns, so the second can follow the first on the
// same file.
constexpr ChannelNumber first_report_channel = 1;
constexpr ChannelNumber second_report_channel = 7;

// The value is a float because the attribute is compared in single precision; small whole numbers
// are exact there, so testing with == is reliable.
struct AttributeLine {
    float value;
    const char* text;
};

constexpr std::array<AttributeLine, 4> attribute_lines{{
    {0.0F, " is normal."},
    {1.0F, " is read only."},
    {2.0F, " is hidden."},
    {32.0F, " is archive."},
}};

// The store into a 16-bit integer variable; a value outside its range is an overflow.
std::int16_t store_16_bit(std::int32_t value, const runtime::CallSite& where) {
    // Both ends of the range are allowed: 32,767 passes and 32,768 raises the overflow.
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        runtime::raise_error(runtime::RuntimeError::overflow, where);
    }
    // Reached only with a value in range, since raise_error ends the program, so the cast cannot
    // change the number.
    return static_cast<std::int16_t>(value);
}

}  // namespace

// The name line is complete before the file is opened, so it is already on the screen when the
// open fails.
shell::Flow properties_first_report(shell::Shell& shell, const Text& argument) {
    runtime::Console& console = shell.runtime.console;
    runtime::Channels& channels = shell.runtime.channels;
    runtime::console_write_text(console, "Name of file: ");
    runtime::console_write_text(console, argument);
    runtime::console_write_text(console, ".");
    runtime::console_line_end(console);
    runtime::open_channel(channels, argument, first_report_channel, ChannelMode::Update,
                          Place::properties_first_open);
    // This label goes out before the length is read, the reverse of the second report. The length
    // stays a 32-bit number here, so a file of 40,000 bytes is reported normally.
    runtime::console_write_text(console, "File size: ");
    runtime::console_write_number(
        console,
        runtime::channel_length(channels, first_report_channel, Place::properties_first_length), 15,
        Place::properties_first_size_text);
    runtime::console_write_text(console, ".");
    runtime::console_line_end(console);
    runtime::close_channel(channels, first_report_channel, Place::properties_first_close);
    return shell::Flow::next_test;
}

shell::Flow properties_second_report(shell::Shell& shell, const Text& argument) {
    runtime::Console& console = shell.runtime.console;
    runtime::Channels& channels = shell.runtime.channels;
    runtime::console_write_text(console, "Filename:");
    runtime::console_write_text(console, " ");
    runtime::console_write_text(console, argument);
    runtime::console_line_end(console);
    runtime::open_channel(channels, argument, second_report_channel, ChannelMode::Update,
                          Place::properties_second_open);
    // The size is read and narrowed before its label is written, so an overflow leaves no
    // unfinished "File size:" line behind.
    const std::int16_t size_value = store_16_bit(
        runtime::channel_length(channels, second_report_channel, Place::properties_second_length),
        Place::properties_second_store);
    runtime::console_write_text(console, "File size:");
    runtime::console_write_number(console, size_value, 7, Place::properties_second_size_text);
    runtime::console_line_end(console);
    runtime::close_channel(channels, second_report_channel, Place::properties_second_close);

    // The attribute is asked for by file name, not by channel, and only after the channel has been
    // closed.
    const auto attribute_value = static_cast<float>(
        runtime::file_attribute(shell.runtime, argument, Place::properties_second_attribute));
    // The whole value is compared, not single bits: 32 finds the archive line, while 33, which is
    // 32 and 1 together, equals no entry and writes nothing.
    for (const AttributeLine& line : attribute_lines) {
        if (attribute_value == line.value) {
            runtime::console_write_text(console, argument);
            runtime::console_write_text(console, line.text);
            runtime::console_line_end(console);
            break;
        }
    }
    return shell::Flow::next_test;
}

}  // namespace ondrel::commands
