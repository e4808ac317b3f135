// The host machine: builds every part from the process's settings (ONDREL_* variables), picks
// the terminal or the headless front end, runs the shell on it and puts the terminal back on
// every way out. Returns the exit status.
#pragma once

namespace ondrel::platform {

int run_on_host();

}  // namespace ondrel::platform
