// The program's command line: the options a Linux user reaches for, in one table. Each
// setting option stands for the environment variable that sets the same thing, so options and
// variables keep one meaning; with no options the program starts exactly as with none before.
// Pure: it reads the words given and answers what to do; main carries that out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/start_settings.hpp"

namespace ondrel::app {

struct StartRequest {
    enum class Action {
        run,           // start the shell with the settings
        show_help,     // write help_text() to standard output, exit status 0 (1 when it fails)
        show_version,  // write version_text() to standard output, exit status 0 (1 when it fails)
        show_place,    // write place_text of `place` to standard output, exit status 0 (1 ...)
        refuse,        // write the refusal line to standard error, exit status 2
    };
    Action action = Action::run;
    std::string refusal;      // one line without its line end
    std::uint32_t place = 0;  // the location of an error report, for show_place
    platform::StartSettings settings;
};

// The words after the program name.
StartRequest parse_command_line(std::span<const std::string_view> arguments);

std::string help_text();
std::string version_text();
// "copy: opening the target for writing" and a line end, for a place that is in the table.
std::string place_text(std::uint32_t place);

}  // namespace ondrel::app
