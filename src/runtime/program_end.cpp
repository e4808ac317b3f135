#include "runtime/program_end.hpp"

#include <string>

#include "platform/video.hpp"
#include "runtime/channels.hpp"

namespace ondrel::runtime {

void start_up(Runtime& runtime) {
    runtime.console.start();
}

void report_fatal_error(Console& console, const FatalError& error) {
    console_line_end(console);
    console_write_text(console, "Error");
    console_write_text(console, " " + std::to_string(error.number));
    if (error.location != 0) {
        console_write_text(console, " at pgm-ctr:");
        console_write_text(console, " " + std::to_string(error.location));
    }
}

void normal_end(Runtime& runtime, const CallSite& where) {
    close_all_channels(runtime.channels, where);
    runtime.console.sync_hardware_cursor();
    runtime.console.video().show_now();
}

}  // namespace ondrel::runtime
