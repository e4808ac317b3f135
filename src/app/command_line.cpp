/*
 * Turns the words of the command line into one StartRequest: run with the settings gathered, show
 * something and leave, or refuse with a message. parse_command_line reads the words from left to
 * right and gives each to the long or the short form; both find a row of the options table and end
 * in take_option, which settles the value and calls the row's handler. A handler writes into the
 * shared request and answers a refusal text or nothing. Settings are only collected here, under
 * the names of their environment variables. The help text is built from the same table.
 */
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

// The table fills these fields by position, so their order matters. value_name is both what the
// help shows and the test for whether the option takes a value at all.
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

// Only records the wish. Moving the action away from run is what makes the parser stop reading
// words.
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
    // Nine digits at most keep the sum below within 32 bits: 999999999 fits, while ten digits
    // might not. An empty value, a sign or a space is refused as well.
    const bool digits =
        !value.empty() && value.size() <= 9 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    // A value that is not all digits is replaced by an empty view, so the loop does nothing. For
    // "120" the number goes 1, 12, 120.
    for (char c : digits ? value : std::string_view()) {
        number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // The digits are tested first, so the 0 left by a malformed value is never looked up as a
    // place.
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
    // An empty value gives a zero letter, which avoids reading a first character that is not there
    // and fails the range test below.
    char letter = value.empty() ? '\0' : value[0];
    if (letter >= 'a' && letter <= 'z') {
        letter = static_cast<char>(letter - 'a' + 'A');
    }
    // The length is tested first, so value[1] exists when it is read. Three characters are the
    // least that name a directory: "E=" is refused, "E=x" is taken.
    if (value.size() < 3 || letter < 'A' || letter > 'Z' || value[1] != '=') {
        return std::string(option) + " takes LETTER=DIRECTORY, not " + quoted(value);
    }
    // For "--drive e=files" this gives the variable ONDREL_DRIVE_E, the value "files" and the
    // option text "--drive e=files", which keeps the letter as it was typed.
    platform::StartSetting setting{.variable = std::string(variable) + letter,
                                   .value = std::string(value.substr(2)),
                                   .kind = Kind::directory,
                                   .option = std::string(option) + " " + std::string(value)};
    // C: has no variable of its own, so the name is cleared and the setting goes to its own
    // member, where a later C= replaces an earlier one. Other letters are appended, so a repeated
    // letter leaves both entries in the order given.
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
    // Compared as text, not as a number, so "080" and "+80" are refused too.
    if (value != "40" && value != "80") {
        return std::string(option) + " takes 40 or 80, not " + quoted(value);
    }
    request.settings.variables.push_back({.variable = std::string(variable),
                                          .value = std::string(value),
                                          .kind = Kind::text,
                                          .option = std::string(option)});
    return std::nullopt;
}

// A host file the run writes (--transcript).
std::optional<std::string> name_file(std::string_view option, std::string_view value,
                                     std::string_view variable, StartRequest& request) {
    // "--transcript=" arrives here as an empty value; take_option only refuses a value that is
    // missing altogether.
    if (value.empty()) {
        return std::string(option) + " needs a file name";
    }
    request.settings.variables.push_back({.variable = std::string(variable),
                                          .value = std::string(value),
                                          .kind = Kind::file_path,
                                          .option = std::string(option)});
    return std::nullopt;
}

// An option without a value that turns a setting on: its variable is set to 1.
std::optional<std::string> turn_on(std::string_view option, std::string_view,
                                   std::string_view variable, StartRequest& request) {
    // The handler can ignore its value parameter because take_option has already refused any value
    // written for such an option.
    request.settings.variables.push_back({.variable = std::string(variable),
                                          .value = "1",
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
    // front() needs the test for an empty value above. The bar stays in the stored value; the kind
    // tells that "|command" is not a path while "out.txt" is.
    bool is_command = value.front() == '|';
    request.settings.variables.push_back({.variable = std::string(variable),
                                          .value = std::string(value),
                                          .kind = is_command ? Kind::text : Kind::file_path,
                                          .option = std::string(option)});
    return std::nullopt;
}

// The order of the rows is the order of the help and of the names listed for an ambiguous prefix.
// The array's size must be kept equal to the number of rows: too small does not compile, too large
// adds blank rows with a null handler. The drive variable ends in an underscore because map_drive
// adds the letter. Rows whose handler stores no setting leave the variable empty.
constexpr std::array<OptionRow, 14> options = {{
    {"drive", 'd', "L=DIR", "ONDREL_DRIVE_", map_drive,
     "host directory or disk image DIR as drive L:"},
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
    {"transcript", 0, "FILE", "ONDREL_TRANSCRIPT", name_file,
     "keep the transcript of the screen in FILE too"},
    {"trash", 0, "", "ONDREL_TRASH", turn_on, "del moves files to the desktop's trash"},
    {"where", 0, "N", "", show_place, "say what failed at \"pgm-ctr: N\" and leave"},
    {"help", 'h', "", "", show_help, "show this help and leave"},
    {"version", 'V', "", "", show_version, "show the version and leave"},
}};

// The row a long option names: its whole name, or a prefix that begins the name of one row
// alone (as GNU tools take "--col" for "--columns"). A prefix of several is refused with them.
struct LongOptionMatch {
    // Null exactly when refusal holds a text; otherwise it points into the constant table, so it
    // stays valid after the search.
    const OptionRow* row = nullptr;
    std::string refusal;  // when no row is named
};

// A whole name returns at once, even if it also began a longer one. Prefixes are counted to the
// end of the table, since one match is good only if no other follows: "tran" finds transcript,
// while "tra" also fits trash and is refused with both names.
LongOptionMatch find_long(std::string_view name) {
    const OptionRow* prefixed = nullptr;
    std::string candidates;
    int count = 0;
    for (const OptionRow& row : options) {
        if (row.long_name == name) {
            return {.row = &row, .refusal = {}};
        }
        // The name is empty for a word such as "--=x". Every name starts with an empty text, so
        // without this test the whole table would be listed as possibilities.
        if (!name.empty() && row.long_name.starts_with(name)) {
            prefixed = &row;
            candidates += " '--" + std::string(row.long_name) + "'";
            ++count;
        }
    }
    if (count == 1) {
        return {.row = prefixed, .refusal = {}};
    }
    const std::string written = "'--" + std::string(name) + "'";
    if (count > 1) {
        return {.refusal = "option " + written + " is ambiguous; possibilities:" + candidates};
    }
    return {.refusal = "unknown option " + written};
}

// Case counts: 'V' is an option and 'v' is not. The test against 0 keeps a zero character in a
// word from matching the rows that have no short name.
const OptionRow* find_short(char name) {
    for (const OptionRow& row : options) {
        if (row.short_name != 0 && row.short_name == name) {
            return &row;
        }
    }
    return nullptr;
}

// Starts from a new request, so settings gathered before the bad word are dropped and the caller
// gets only the message.
StartRequest refused(std::string text) {
    StartRequest request;
    request.action = StartRequest::Action::refuse;
    request.refusal = "ondrel: " + std::move(text) + " (ondrel --help lists the options)";
    return request;
}

// The words of the command line and the next one to read.
struct Words {
    // Views of the caller's text, not copies, so that text must outlive the parsing. The index
    // beside it is moved on by whoever takes a word, which keeps an option's value from being read
    // again as an option.
    std::span<const std::string_view> all;
    std::size_t next = 0;
};

// Carries out one option found in the word: its value is the one given in the word, else the
// next word. Answers a refusal text or nothing.
std::optional<std::string> take_option(const OptionRow& row, const std::string& written,
                                       std::optional<std::string_view> value, Words& words,
                                       StartRequest& request) {
    // This asks whether a value was written, not whether it holds anything, so "--trash=" is
    // refused as well as "--trash=1".
    if (row.value_name.empty() && value) {
        return "option " + quoted(written) + " takes no value";
    }
    // The next word is taken whatever it looks like: in "--lpt1 --help" the destination is
    // "--help". The end of the words is tested first, so the index never passes it.
    if (!row.value_name.empty() && !value) {
        if (words.next == words.all.size()) {
            return "option " + quoted(written) + " needs a value, " + std::string(row.value_name);
        }
        value = words.all[words.next++];
    }
    // The empty text stands in only for options that take no value; for the others a value is
    // certain by now.
    return row.handle(written, value.value_or(""), row.variable, request);
}

// "--name", "--name=value" or "--name value", the name whole or an unambiguous prefix.
std::optional<std::string> take_long_option(std::string_view word, Words& words,
                                            StartRequest& request) {
    std::string_view name = word.substr(2);
    std::optional<std::string_view> value;
    // Split at the first equals sign only, so "--drive=E=files" gives the name "drive" and the
    // value "E=files". The value is cut out before name is shortened, because both come from the
    // same view.
    if (auto equals = name.find('='); equals != std::string_view::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
    }
    LongOptionMatch match = find_long(name);
    if (match.row == nullptr) {
        return match.refusal;
    }
    // The row's whole name is passed on, not the prefix typed, so "--col=50" is answered with
    // "--columns takes 40 or 80, not '50'".
    return take_option(*match.row, "--" + std::string(match.row->long_name), value, words, request);
}

// "-x", or several bundled ("-hV"): each letter an option until one that takes a value, which
// takes the rest of the word ("-dE=files") or else the next word.
std::optional<std::string> take_short_options(std::string_view word, Words& words,
                                              StartRequest& request) {
    // Starts at 1 to step over the dash. In "-dE=files" the letter d takes "E=files" as its value
    // and the loop ends there.
    for (std::size_t at = 1; at < word.size(); ++at) {
        const std::string written = "-" + std::string(1, word[at]);
        const OptionRow* row = find_short(word[at]);
        if (row == nullptr) {
            return "unknown option " + quoted(written);
        }
        std::optional<std::string_view> value;
        // When the letter is the last in the word the value stays unset, which makes take_option
        // use the next word. An equals sign is not skipped here: "-d=E=x" hands "=E=x" to
        // map_drive, which refuses it.
        if (!row->value_name.empty() && at + 1 < word.size()) {
            value = word.substr(at + 1);
        }
        if (auto refusal = take_option(*row, written, value, words, request)) {
            return refusal;
        }
        // A letter with a value has used up the rest of the word, so going on would read that
        // value as options. An action other than run ends the bundle too: in "-hV" the V is not
        // looked at.
        if (!row->value_name.empty() || request.action != StartRequest::Action::run) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

// The words must not include the program's own name, since a word that is no option is refused.
// The first refusal or the first option that asks for an answer decides the result, so an error
// after "--help" goes unnoticed and one before it wins. With no words the request comes back as it
// was constructed.
StartRequest parse_command_line(std::span<const std::string_view> arguments) {
    StartRequest request;
    Words words{.all = arguments};
    while (words.next < words.all.size()) {
        std::string_view word = words.all[words.next++];
        // "--" ends the options; the program takes no other words, so nothing may follow it.
        if (word == "--") {
            if (words.next < words.all.size()) {
                return refused("unexpected argument " + quoted(words.all[words.next]));
            }
            break;
        }
        std::optional<std::string> refusal;
        if (word.starts_with("--")) {
            refusal = take_long_option(word, words, request);
        } else if (word.size() >= 2 && word[0] == '-') {
            // A lone "-" and an empty word fail this test and are refused as unexpected arguments.
            refusal = take_short_options(word, words, request);
        } else {
            refusal = "unexpected argument " + quoted(word);
        }
        // Tested before the action, so a refusal comes first.
        if (refusal) {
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
           "Copyright (C) 2026 the Ondrel developers.\n"
           "License MIT: <https://opensource.org/license/mit>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Answers an empty text for a number that is not in the table. A number that came through --where
// has already been found there by show_place.
std::string place_text(std::uint32_t place) {
    const runtime::PlaceRow* row = runtime::find_place(place);
    if (row == nullptr) {
        return {};
    }
    return std::string(row->command) + ": " + std::string(row->operation) + "\n";
}

// Goes over the table twice: once to measure the widest label, once to write the lines. A new row
// therefore shows up in the list without a change here; the text about the variables is written by
// hand.
std::string help_text() {
    std::string text =
        "Usage: ondrel [OPTION]...\n"
        "A DOS-style command shell on an 80 x 25 text screen. Drive C: is the\n"
        "directory it is started in. Type a command at the prompt and press Enter;\n"
        "type \"exit\" to leave.\n"
        "\n"
        "Mandatory arguments to long options are mandatory for short options too.\n";
    // The options' texts start in one column, two past the widest of their names.
    auto label_of = [](const OptionRow& row) {
        // The six spaces are as wide as "  -d, ", so the long names line up whether or not there
        // is a short one.
        std::string label = row.short_name != 0 ? std::string("  -") + row.short_name + ", "
                                                : std::string("      ");
        label += "--" + std::string(row.long_name);
        if (!row.value_name.empty()) {
            label += " " + std::string(row.value_name);
        }
        return label;
    };
    std::size_t column = 0;
    for (const OptionRow& row : options) {
        // With this table the widest label is "      --transcript FILE", 23 characters, so the
        // help texts start after 25.
        column = std::max(column, label_of(row).size() + 2);
    }
    for (const OptionRow& row : options) {
        std::string label = label_of(row);
        // This only ever pads, because column is at least two more than the length of any label.
        label.resize(column, ' ');
        text += label + std::string(row.help) + "\n";
    }
    text +=
        "\n"
        "Each setting option stands for an environment variable, which works as\n"
        "well (an option wins): ONDREL_DRIVE_L=DIR, ONDREL_COLUMNS=40, ONDREL_LPT1\n"
        "to ONDREL_LPT3, ONDREL_COM1 to ONDREL_COM4, ONDREL_TRANSCRIPT=FILE,\n"
        "ONDREL_TRASH=1.\n"
        "COMSPEC names the command interpreter of \"run\", \"execute\" and \"open\"\n"
        "(SHELL when it is not set).\n"
        "\n"
        "When standard input or standard output is not a terminal, the keys are read\n"
        "from standard input and a transcript of the screen goes to standard output.\n"
        "\n"
        "Any failure ends the program with \"Error N at pgm-ctr: M\" (exit status 0);\n"
        "ondrel --where M says which command failed doing what.\n"
        "The manual, with every error number: man ondrel (docs/ondrel.1 in the\n"
        "sources).\n"
        "\n"
        "Report faults to the ondrel developers on the issue tracker of the sources\n"
        "you have ondrel from, with the output of \"ondrel --version\" and the lines\n"
        "that show the fault; \"man ondrel\" (NOTES) names what is no fault.\n";
    return text;
}

}  // namespace ondrel::app
