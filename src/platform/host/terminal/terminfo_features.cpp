// The terminfo look-up, kept alone in this file: <term.h> defines macros named after every
// capability (columns, lines, ...) that must not reach any other code.
#include "platform/host/terminal/terminfo_features.hpp"

#include <curses.h>
#include <term.h>

namespace ondrel::platform::terminal {

namespace {

bool has_string(const char* name) {
    char* value = tigetstr(name);
    // tigetstr answers (char*)-1 for a name that is not a string capability, 0 for absent.
    return value != nullptr &&
           value != reinterpret_cast<char*>(-1);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

TerminalFeatures terminfo_features(int output_fd) {
    TerminalFeatures features;
    int status = 0;
    // The entry is read without ncurses writing anything or ending the program on failure.
    if (setupterm(nullptr, output_fd, &status) != OK) {
        return features;
    }
    features.scroll_region = has_string("csr");
    features.scroll_up_many = has_string("indn");
    features.insert_cells = has_string("ich") || has_string("ich1");
    int colours = tigetnum("colors");
    features.colours = colours >= 8;
    features.bright_colours = colours >= 16;
    del_curterm(cur_term);
    return features;
}

}  // namespace ondrel::platform::terminal
