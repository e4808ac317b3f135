// The signals around a child: what the shell ignores while a child runs, and what the child
// must put back to the default before it becomes the program.
//
// While a child runs, the job-control and pipe signals meant for the child's job must not end
// or stop the shell: SIGTSTP, SIGTTIN, SIGTTOU and SIGPIPE are ignored, and SIGINT and SIGQUIT
// are held and acted on when the child has ended (ending_signals.hpp). The shell is
// in raw mode, so its own terminal sends none of them; a kill from outside still could.
//
// A child starts with every signal at its default. An ignored signal would stay ignored across
// exec, and a handler of the shell must not run in the child before its exec (it shares the
// shell's memory until then), so the child resets each signal that is not at its default in
// the shell: those the shell was started with or set up for itself (the terminal's handlers),
// read at the first launch, and those it changes for the time a child runs.
#pragma once

#include <signal.h>

#include <array>
#include <cstddef>

#include "platform/host/processes/ending_signals.hpp"

namespace ondrel::platform {

// Ignores the job-control and pipe signals and holds the interrupts for as long as it lives;
// their earlier handling comes back after.
class SignalsForTheChild {
  public:
    static constexpr std::array<int, 4> ignored = {SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE};
    // Every signal whose handling changes while a child runs.
    static constexpr std::array<int, 6> changed = {SIGINT,  SIGQUIT, SIGTSTP,
                                                   SIGTTIN, SIGTTOU, SIGPIPE};

    SignalsForTheChild();
    ~SignalsForTheChild();
    SignalsForTheChild(const SignalsForTheChild&) = delete;
    SignalsForTheChild& operator=(const SignalsForTheChild&) = delete;

  private:
    std::array<struct sigaction, ignored.size()> saved_{};
    terminal::InterruptsHeldForChild interrupts_;
};

// The signals a child puts back to their default, in no order.
struct SignalsToReset {
    std::array<int, NSIG> numbers{};
    std::size_t count = 0;
};

// The signals not at their default in this process now (the ignored and handled masks of
// /proc/self/status, or each signal asked where /proc is not there), with those
// SignalsForTheChild changes.
// The C library's own two (32 and 33, which its sigaction refuses) are among them when they
// are not at the default: a process may have been started with them ignored.
SignalsToReset signals_to_reset();

// Puts one signal back to its default through the kernel's own call, which takes every signal.
// Safe in the child before its exec.
void reset_signal_to_default(int number);

}  // namespace ondrel::platform
