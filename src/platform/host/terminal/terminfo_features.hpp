// What the user's terminal can do, read from its terminfo entry (TERM). Only the terminfo
// layer of ncurses is used: the screen itself is drawn by our own renderer, on the terminal's
// main screen. An unknown or missing entry gives the ECMA-48 defaults every xterm-like
// terminal meets.
#pragma once

#include "platform/host/terminal/terminal_renderer.hpp"

namespace ondrel::platform::terminal {

TerminalFeatures terminfo_features(int output_fd);

}  // namespace ondrel::platform::terminal
