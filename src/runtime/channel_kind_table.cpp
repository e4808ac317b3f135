// The table of the channel kinds: one row per kind, checked at compile time. See
// channel_kinds.hpp.
#include <iterator>
#include <string_view>

#include "runtime/channel_kind_operations.hpp"
#include "runtime/channel_kinds.hpp"

namespace ondrel::runtime {

namespace {

using namespace kind_operations;

using enum ChannelKind;

// One row per kind, in the order of ChannelKind, each naming every operation. A CR LF is one
// line end on a disk file and on the serial ports, whose received bytes come in blocks as a
// file's do. An operating-system character device hands over each byte as it comes and keeps
// the LF; the keyboard would have to wait for the key after Enter to look.
constexpr auto not_read = not_for_this_device;
constexpr auto not_tested = not_for_this_device_test;

constexpr ChannelKindEntry printer_row(ChannelKind kind, std::string_view name) {
    return {.kind = kind,
            .device_name = name,
            .opens_for_write = true,
            .fill_buffer = not_read,
            .write_text = printer_write_text,
            .write_line_end = printer_write_line_end,
            .at_end = not_tested,
            .length = nothing_waiting};
}

constexpr ChannelKindEntry serial_row(ChannelKind kind, std::string_view name) {
    return {.kind = kind,
            .device_name = name,
            .opens_for_read = true,
            .opens_for_write = true,
            .cr_lf_is_one_line_end = true,
            .fill_buffer = serial_fill_buffer,
            .write_text = serial_write_text,
            .write_line_end = serial_write_line_end,
            .at_end = serial_at_end,
            .length = serial_length};
}

constexpr ChannelKindEntry kind_table[] = {
    {.kind = null,
     .device_name = "NULL:",
     .opens_for_write = true,
     .fill_buffer = not_read,
     .write_text = nothing_to_write,
     .write_line_end = nothing_to_end,
     .at_end = not_tested,
     .length = nothing_waiting},
    {.kind = kybd,
     .device_name = "KYBD:",
     .opens_for_read = true,
     .fill_buffer = keyboard_fill_buffer,
     .write_text = not_for_this_device_text,
     .write_line_end = not_for_this_device,
     .at_end = not_tested,
     .length = nothing_waiting},
    {.kind = scrn,
     .device_name = "SCRN:",
     .opens_for_write = true,
     .fill_buffer = not_read,
     .write_text = screen_write_text,
     .write_line_end = screen_write_line_end,
     .at_end = not_tested,
     .length = nothing_waiting},
    {.kind = cons,
     .device_name = "CONS:",
     .opens_for_write = true,
     .fill_buffer = not_read,
     .write_text = console_device_write_text,
     .write_line_end = console_device_write_line_end,
     .at_end = not_tested,
     .length = nothing_waiting},
    printer_row(lpt1, "LPT1:"),
    printer_row(lpt2, "LPT2:"),
    printer_row(lpt3, "LPT3:"),
    serial_row(com1, "COM1:"),
    serial_row(com2, "COM2:"),
    serial_row(com3, "COM3:"),
    serial_row(com4, "COM4:"),
    {.kind = character_device,
     .device_name = {},
     .opens_for_read = true,
     .opens_for_write = true,
     .fill_buffer = character_device_fill_buffer,
     .write_text = character_device_write_text,
     .write_line_end = character_device_write_line_end,
     .at_end = character_device_at_end,
     .length = nothing_waiting},
    {.kind = disk_file,
     .device_name = {},
     .opens_for_read = true,
     .opens_for_write = true,
     .cr_lf_is_one_line_end = true,
     .fill_buffer = disk_file_fill_buffer,
     .write_text = disk_file_write_text,
     .write_line_end = disk_file_write_line_end,
     .at_end = disk_file_at_end,
     .length = disk_file_length},
};

// A kind without its row, or a row twice or out of order, does not build (nor does a row with
// an operation left out: ChannelOperation has no default).
static_assert(std::size(kind_table) == channel_kind_count, "one row per channel kind");
static_assert(channel_kind_rows_complete(kind_table), "the rows follow ChannelKind");

}  // namespace

const ChannelKindEntry& channel_kind_entry(ChannelKind kind) {
    return kind_table[static_cast<std::size_t>(kind)];
}

std::optional<ChannelKind> builtin_device_named(const Text& prepared_name) {
    if (prepared_name.size() < 5)
        return std::nullopt;
    std::string_view start(prepared_name.data(), 5);
    for (std::size_t i = 0; i < std::size(kind_table); ++i) {
        if (!kind_table[i].device_name.empty() && kind_table[i].device_name == start) {
            return static_cast<ChannelKind>(i);
        }
    }
    return std::nullopt;
}

bool is_builtin_device(ChannelKind kind) {
    return kind < ChannelKind::character_device;
}

}  // namespace ondrel::runtime
