// The shell's signal handling while a child runs: the job-control and pipe signals meant for
// the child's job (SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE) must not end or stop
// the shell. The shell is in raw mode, so its own terminal sends none of them; a kill from
// outside still could. SIGINT and SIGQUIT from outside are held and acted on when the child
// has ended.
#pragma once

#include <signal.h>

#include <array>

#include "platform/host/terminal/ending_signals.hpp"

namespace ondrel::platform {

// Ignores the job-control and pipe signals for as long as it lives, and holds the two
// interrupts; their earlier handling comes back after.
class SignalsForTheChild {
  public:
    SignalsForTheChild();
    ~SignalsForTheChild();
    SignalsForTheChild(const SignalsForTheChild&) = delete;
    SignalsForTheChild& operator=(const SignalsForTheChild&) = delete;

  private:
    static constexpr std::array<int, 4> signals = {SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE};
    std::array<struct sigaction, signals.size()> saved_{};
    terminal::InterruptsHeldForChild interrupts_;
};

}  // namespace ondrel::platform
