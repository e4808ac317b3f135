// The terminfo look-up, kept alone in this file: <term.h> defines macros named after every
// capability (columns, lines, ...) that must not reach any other code.
#include "platform/host/terminal/terminfo_entry.hpp"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/host/terminal/terminfo_keys.hpp"

namespace ondrel::platform::terminal {

namespace {

// A string capability's value; empty when the entry has none.
std::string string_capability(const char* name) {
    char* value = tigetstr(name);
    // tigetstr answers (char*)-1 for a name that is not a string capability, 0 for absent.
    if (value == nullptr ||
        value == reinterpret_cast<char*>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        return {};
    }
    return value;
}

}  // namespace

TerminfoEntry read_terminfo_entry(int output_fd, const char* term) {
    TerminfoEntry entry;
    const char* name = term != nullptr ? term : std::getenv("TERM");
    entry.name = name != nullptr ? name : "";
    int status = 0;
    // The entry is read without ncurses writing anything or ending the program on failure.
    if (entry.name.empty() || setupterm(entry.name.c_str(), output_fd, &status) != OK) {
        return entry;
    }
    entry.found = true;
    entry.cursor_addressing = !string_capability("cup").empty();
    entry.features.scroll_region = !string_capability("csr").empty();
    entry.features.scroll_up_many = !string_capability("indn").empty();
    entry.features.insert_cells =
        !string_capability("ich").empty() || !string_capability("ich1").empty();
    // tigetflag answers 1 for a flag the entry has, 0 for one it lacks.
    entry.features.last_column_keeps_row = tigetflag("xenl") == 1 || tigetflag("am") != 1;
    int colours = tigetnum("colors");
    entry.features.colours = colours >= 8;
    entry.features.bright_colours = colours >= 16;
    entry.keys = terminfo_key_table(string_capability);
    del_curterm(cur_term);
    return entry;
}

std::vector<KeySequence> read_terminfo_key_forms(const std::string& term) {
    int status = 0;
    if (term.empty() || setupterm(term.c_str(), STDOUT_FILENO, &status) != OK) {
        return {};
    }
    std::vector<KeySequence> forms = terminfo_key_forms(string_capability);
    del_curterm(cur_term);
    return forms;
}

std::string terminal_refusal(const TerminfoEntry& entry) {
    if (entry.name != "dumb" && entry.cursor_addressing) {
        return {};
    }
    return "ondrel: the terminal \"" + entry.name +
           "\" cannot move its cursor; the 80x25 screen needs one that can (such as xterm or "
           "the Linux console), or run with input or output redirected for a transcript";
}

}  // namespace ondrel::platform::terminal
