// The signals by which the program is ended from outside: SIGTERM, SIGHUP, SIGINT and SIGQUIT
// (`timeout`, a closed terminal, `kill`, Ctrl+C or Ctrl+\ typed where the input is not our raw
// terminal). The front end does its last work for each (the terminal put back, the transcript
// written), every process still running below the shell is ended (last_ending.hpp), and the
// signal then ends the process as it would have without us: the earlier handling is put back
// and the signal raised again.
//
// A signal the process was started with ignored (nohup, a background job of a shell without
// job control) stays ignored. While a child program runs, SIGINT and SIGQUIT are meant for the
// child's job, not for the shell: they are held and acted on when the child has ended.
//
// A crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) gets the same last work, on a stack of its
// own so that a stack overflow can still have it: the front end's action (which cannot wait
// then: the program cannot go on to a better moment), every process below the shell ended,
// and then the signal takes its earlier course (a sanitizer's report, a core file): a fault
// happens again on the way back and meets the earlier handling, a signal that was sent is
// sent again. A crash within that work ends the program at once.
//
// One set of handlers exists at a time. The handler runs the front end's action, which must do
// only async-signal-safe work.
#pragma once

#include <signal.h>

namespace ondrel::platform::terminal {

// The front end's last work before the signal ends the program. It answers false when the
// work cannot be done at this moment (the program is in the middle of changing what it would
// write); the front end then does it, and calls end_by_signal, as soon as it can. For a crash
// signal (is_crash_signal) it must do what it can at once.
using BeforeEnding = bool (*)(void* context, int signal_number);

// SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: the program cannot go on after them.
bool is_crash_signal(int signal_number);

class EndingSignals {
  public:
    // restart_calls: a system call the handler interrupts goes on (SA_RESTART) when the
    // action had to wait; without it the call fails with EINTR, so a blocked write can notice.
    EndingSignals(BeforeEnding action, void* context, bool restart_calls);
    // The earlier handling back. A signal held for a child is then acted on no more.
    ~EndingSignals();
    EndingSignals(const EndingSignals&) = delete;
    EndingSignals& operator=(const EndingSignals&) = delete;
};

// Ends the process by the signal, as it would have ended without our handler. Called from the
// handler, or by a front end whose action had to wait.
void end_by_signal(int signal_number);

// For the length of a child program: SIGINT and SIGQUIT are held when a front end handles
// them (and acted on when this ends), and ignored for the time otherwise, as a shell waiting
// for its child does.
class InterruptsHeldForChild {
  public:
    InterruptsHeldForChild();
    ~InterruptsHeldForChild();
    InterruptsHeldForChild(const InterruptsHeldForChild&) = delete;
    InterruptsHeldForChild& operator=(const InterruptsHeldForChild&) = delete;

  private:
    struct sigaction saved_[2] = {};
    bool ignored_[2] = {false, false};
};

}  // namespace ondrel::platform::terminal
