#include "app/command_line.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "runtime/error_places.hpp"

namespace ondrel::app {

namespace {

using Kind = platform::StartSetting::Kind;

// What an option does with its value; answers a refusal text (after "ondrel: ") or nothing.
using OptionHandler = std::optional<std::string> (*)(std::string_view option,
                                                     std::string_view value,
                                                     std::string_view variable,
                                                     StartRequest& request);

struct OptionRow {
    std::string_view long_name;
    char short_name;              // 0: none
    std::string_view value_name;  // empty: the option takes no value
    std::string_view variable;    // the environment variable it stands for, if any
    OptionHandler handle;
    std::string_view help;
};

std::string quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

std::optional<std::string> show_help(std::string_view, std::string_view, std::string_view,
                                     StartRequest& request) {
    request.action = StartRequest::Action::show_help;
    return std::nullopt;
}

std::optional<std::string> show_version(std::string_view, std::string_view, std::string_view,
                                        StartRequest& request) {
    request.action = StartRequest::Action::show_version;
    return std::nullopt;
}

// "N": the number after "pgm-ctr:" in an error report, one of the table's.
std::optional<std::string> show_place(std::string_view option, std::string_view value,
                                      std::string_view, StartRequest& request) {
    std::uint32_t number = 0;
    const bool digits =
        !value.empty() && value.size() <= 9 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    for (char c : digits ? value : std::string_view()) {
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    if (!digits || runtime::find_place(number) == nullptr) {
        return std::string(option) + ": no place in the shell has the number " + quoted(value);
    }
    request.action = StartRequest::Action::show_place;
    request.place = number;
    return std::nullopt;
}

// "L=DIR": DIR becomes drive L:. C: is the directory the program starts in, so C=DIR starts
// it there.
std::optional<std::string> map_drive(std::string_view option, std::string_view value,
                                     std::string_view variable, StartRequest& request) {
    char letter = value.empty() ? '\0' : value[0];
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    if (value.size() < 3 || letter < 'A' || letter > 'Z' || value[1] != '=') {
        return std::string(option) + " takes LETTER=DIRECTORY, not " + quoted(value);
    }
    platform::StartSetting setting{.variable = std::string(variable) + letter,
                                   .value = std::string(value.substr(2)),
                                   .kind = Kind::directory,
                                   .option = std::string(option) + " " + std::string(value)};
    if (letter == 'C') {
        setting.variable.clear();
        request.settings.start_directory = std::move(setting);
    } else {
        request.settings.variables.push_back(std::move(setting));
    }
    return std::nullopt;
}

std::optional<std::string> set_columns(std::string_view option, std::string_view value,
                                       std::string_view variable, StartRequest& request) {
    if (value != "40" && value != "80") {
        return std::string(option) + " takes 40 or 80, not " + quoted(value);
    }
    request.settings.variables.push_back({.variable = std::string(variable),
                                          .value = std::string(value),
                                          .kind = Kind::text,
                                          .option = std::string(option)});
    return std::nullopt;
}

// A printer or serial port: a host file (or device, or FIFO), or for a printer "|command".
std::optional<std::string> bind_port(std::string_view option, std::string_view value,
                                     std::string_view variable, StartRequest& request) {
    if (value.empty()) {
        return std::string(option) + " needs a destination";
    }
    bool is_command = value.front() == '|';
    request.settings.variables.push_back({.variable = std::string(variable),
                                          .value = std::string(value),
                                          .kind = is_command ? Kind::text : Kind::file_path,
                                          .option = std::string(option)});
    return std::nullopt;
}

constexpr std::array<OptionRow, 12> options = {{
    {"drive", 'd', "L=DIR", "ONDREL_DRIVE_", map_drive,
     "host directory DIR as drive L: (C=DIR: start in DIR)"},
    {"columns", 0, "N", "ONDREL_COLUMNS", set_columns, "40 for a 40 x 25 screen, 80 for 80 x 25"},
    {"lpt1", 0, "DEST", "ONDREL_LPT1", bind_port,
     "printer LPT1: a file to append to, or \"|command\""},
    {"lpt2", 0, "DEST", "ONDREL_LPT2", bind_port,
     "printer LPT2: a file to append to, or \"|command\""},
    {"lpt3", 0, "DEST", "ONDREL_LPT3", bind_port,
     "printer LPT3: a file to append to, or \"|command\""},
    {"com1", 0, "PATH", "ONDREL_COM1", bind_port, "serial port COM1: a host device, FIFO or file"},
    {"com2", 0, "PATH", "ONDREL_COM2", bind_port, "serial port COM2: a host device, FIFO or file"},
    {"com3", 0, "PATH", "ONDREL_COM3", bind_port, "serial port COM3: a host device, FIFO or file"},
    {"com4", 0, "PATH", "ONDREL_COM4", bind_port, "serial port COM4: a host device, FIFO or file"},
    {"where", 0, "N", "", show_place, "say where the shell was at \"pgm-ctr: N\" and leave"},
    {"help", 'h', "", "", show_help, "show this help and leave"},
    {"version", 'V', "", "", show_version, "show the version and leave"},
}};

const OptionRow* find_long(std::string_view name) {
    for (const OptionRow& row : options) {
        if (row.long_name == name) {
            return &row;
        }
    }
    return nullptr;
}

const OptionRow* find_short(char name) {
    for (const OptionRow& row : options) {
        if (row.short_name != 0 && row.short_name == name) {
            return &row;
        }
    }
    return nullptr;
}

StartRequest refused(std::string text) {
    StartRequest request;
    request.action = StartRequest::Action::refuse;
    request.refusal = "ondrel: " + std::move(text) + " (ondrel --help lists the options)";
    return request;
}

}  // namespace

StartRequest parse_command_line(std::span<const std::string_view> arguments) {
    StartRequest request;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view word = arguments[i];
        const OptionRow* row = nullptr;
        std::string written;                    // the option as named, for messages
        std::optional<std::string_view> value;  // given in the same word
        // "--" ends the options; the program takes no other words, so nothing may follow it.
        if (word == "--") {
            if (i + 1 < arguments.size()) {
                return refused("unexpected argument " + quoted(arguments[i + 1]));
            }
            break;
        }
        if (word.starts_with("--")) {
            std::string_view name = word.substr(2);
            if (auto equals = name.find('='); equals != std::string_view::npos) {
                value = name.substr(equals + 1);
                name = name.substr(0, equals);
            }
            row = find_long(name);
            written = "--" + std::string(name);
        } else if (word.size() >= 2 && word[0] == '-') {
            row = find_short(word[1]);
            written = std::string(word.substr(0, 2));
            if (word.size() > 2) {
                value = word.substr(2);
            }
        } else {
            return refused("unexpected argument " + quoted(word));
        }
        if (row == nullptr) {
            return refused("unknown option " + quoted(written));
        }
        if (row->value_name.empty() && value) {
            return refused("option " + quoted(written) + " takes no value");
        }
        if (!row->value_name.empty() && !value) {
            if (i + 1 == arguments.size()) {
                return refused("option " + quoted(written) + " needs a value, " +
                               std::string(row->value_name));
            }
            value = arguments[++i];
        }
        if (auto refusal = row->handle(written, value.value_or(""), row->variable, request)) {
            return refused(std::move(*refusal));
        }
        if (request.action != StartRequest::Action::run) {
            // Help and version answer at once, whatever follows.
            return request;
        }
    }
    return request;
}

std::string version_text() {
    return "ondrel 1.00\n"
           "Copyright (c) 2026 the Ondrel developers. MIT licence: free to copy and share.\n";
}

std::string place_text(std::uint32_t place) {
    const runtime::PlaceRow* row = runtime::find_place(place);
    if (row == nullptr) {
        return {};
    }
    return std::string(row->command) + ": " + std::string(row->operation) + "\n";
}

std::string help_text() {
    std::string text =
        "Usage: ondrel [OPTION]...\n"
        "A DOS-style command shell on an 80 x 25 text screen. Drive C: is the\n"
        "directory it is started in. Type a command at the prompt and press Enter;\n"
        "type \"exit\" to leave.\n"
        "\n"
        "Options:\n";
    for (const OptionRow& row : options) {
        std::string label = row.short_name != 0 ? std::string("  -") + row.short_name + ", "
                                                : std::string("      ");
        label += "--" + std::string(row.long_name);
        if (!row.value_name.empty()) {
            label += " " + std::string(row.value_name);
        }
        label.resize(std::max<std::size_t>(label.size() + 2, 22), ' ');
        text += label + std::string(row.help) + "\n";
    }
    text +=
        "\n"
        "Each setting option stands for an environment variable, which works as\n"
        "well (an option wins): ONDREL_DRIVE_L=DIR, ONDREL_COLUMNS=40, ONDREL_LPT1\n"
        "to ONDREL_LPT3, ONDREL_COM1 to ONDREL_COM4. COMSPEC names the command\n"
        "interpreter of \"run\", \"execute\" and \"open\" (SHELL when it is not set).\n"
        "\n"
        "When standard input or standard output is not a terminal, the keys are read\n"
        "from standard input and a transcript of the screen goes to standard output.\n"
        "\n"
        "Any failure ends the program with \"Error N at pgm-ctr: M\" (exit status 0);\n"
        "ondrel --where M says which command failed doing what.\n"
        "The manual, with every error number: man ondrel (docs/ondrel.1 in the\n"
        "sources).\n";
    return text;
}

}  // namespace ondrel::app
