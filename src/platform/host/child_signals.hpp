// The shell's signal handling while a child runs: the job-control and pipe signals meant for
// the child's job (SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE) must not end or stop
// the shell. The shell is in raw mode, so its own terminal sends none of them; a kill from
// outside still could.
#pragma once

#include <signal.h>

#include <array>

namespace ondrel::platform {

// Ignores those signals for as long as it lives; their earlier handling comes back after.
class SignalsForTheChild {
  public:
    SignalsForTheChild();
    ~SignalsForTheChild();
    SignalsForTheChild(const SignalsForTheChild&) = delete;
    SignalsForTheChild& operator=(const SignalsForTheChild&) = delete;

  private:
    static constexpr std::array<int, 6> signals = {SIGINT,  SIGQUIT, SIGTSTP,
                                                   SIGTTIN, SIGTTOU, SIGPIPE};
    std::array<struct sigaction, signals.size()> saved_{};
};

}  // namespace ondrel::platform
