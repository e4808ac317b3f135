/*
 * Starts the console and ends the run: report_fatal_error only writes to the console, so
 * normal_end must still follow it to close the channels, then the printer ports, and show the
 * console last.
 */
#include "runtime/program_end.hpp"

#include <string>

#include "platform/video.hpp"
#include "runtime/channel_kinds.hpp"
#include "runtime/channels.hpp"

namespace ondrel::runtime {

namespace {

// A number item: one blank, then the decimal digits.
Text blank_and_number(std::uint32_t value) {
    Text item(1, ' ');
    item.append(std::to_string(value));
    return item;
}

}  // namespace

void start_up(Runtime& runtime) {
    console_start(runtime.console);
}

void report_fatal_error(Console& console, const FatalError& error) {
    console_line_end(console);
    console_write_text(console, "Error");
    console_write_text(console, blank_and_number(error.number));
    // Location 0 stands for no known call site; raise_error sets it for numbers from 241 up, so
    // error 242 prints just "Error 242".
    if (error.location != 0) {
        console_write_text(console, " at pgm-ctr:");
        console_write_text(console, blank_and_number(error.location));
    }
}

void normal_end(Runtime& runtime, const CallSite& where) {
    close_all_channels(runtime.channels, where);
    close_printer_ports(runtime.channels, where);
    console_show_now(runtime.console);
}

}  // namespace ondrel::runtime
