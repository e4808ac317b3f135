// What the user's terminal is, read from its terminfo entry (TERM): whether it can take the
// screen at all, what the renderer may use, and the bytes its keys send. Only the terminfo
// layer of ncurses is used: the screen itself is drawn by our own renderer, on the terminal's
// main screen. An unknown or missing entry gives the ECMA-48 defaults every xterm-like
// terminal meets, and the decoder's own key table.
#pragma once

#include <string>
#include <vector>

#include "platform/host/terminal/key_decoder.hpp"
#include "platform/host/terminal/terminal_renderer.hpp"

namespace ondrel::platform::terminal {

struct TerminfoEntry {
    std::string name;               // TERM, or empty when it is not set
    bool found = false;             // the database holds an entry for it
    bool cursor_addressing = true;  // cup
    TerminalFeatures features;
    std::vector<KeySequence> keys;  // every key sequence the entry names, as BIOS keys
};

// Reads the entry of TERM (or of the terminal named term) for the terminal on output_fd.
TerminfoEntry read_terminfo_entry(int output_fd, const char* term = nullptr);

// Every key form of the entry of term, for a program on a terminal of that name
// (terminfo_key_forms); empty when the database has no such entry.
std::vector<KeySequence> read_terminfo_key_forms(const std::string& term);

// Why the terminal cannot take the screen (TERM=dumb, no cursor addressing), as one line for
// standard error; empty when it can.
std::string terminal_refusal(const TerminfoEntry& entry);

}  // namespace ondrel::platform::terminal
