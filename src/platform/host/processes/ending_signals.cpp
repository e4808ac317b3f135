// The handlers of the ending signals. Their state is one static block, filled before any
// handler is installed; the handler reads it and touches nothing else.
#include "platform/host/processes/ending_signals.hpp"

#include <array>
#include <cerrno>

#include "platform/host/processes/last_ending.hpp"

namespace ondrel::platform::terminal {

namespace {

constexpr std::array<int, 4> ending_signals = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 2> interrupt_signals = {SIGINT, SIGQUIT};
constexpr std::array<int, 5> crash_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct EndingState {
    BeforeEnding action = nullptr;
    void* context = nullptr;
    std::array<struct sigaction, ending_signals.size()> previous{};
    std::array<bool, ending_signals.size()> installed{};
    std::array<struct sigaction, crash_signals.size()> crash_previous{};
    std::array<bool, crash_signals.size()> crash_installed{};
    volatile sig_atomic_t holding = 0;  // a child runs: SIGINT and SIGQUIT wait for its end
    volatile sig_atomic_t held = 0;     // the signal that waits, or 0
};

EndingState state;

// The stack the crash handler runs on, so that a stack overflow can still have its last work.
alignas(16) char crash_stack[64 * 1024];

int slot_of(int number) {
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
        if (ending_signals[i] == number) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool is_interrupt(int number) {
    return number == SIGINT || number == SIGQUIT;
}

void on_ending_signal(int number) {
    int saved_errno = errno;
    if (state.holding != 0 && is_interrupt(number)) {
        state.held = number;
        errno = saved_errno;
        return;
    }
    if (state.action == nullptr || state.action(state.context, number)) {
        end_by_signal(number);
    }
    errno = saved_errno;
}

int crash_slot_of(int number) {
    for (std::size_t i = 0; i < crash_signals.size(); ++i) {
        if (crash_signals[i] == number) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void on_crash_signal(int number, siginfo_t* info, void*) {
    const int slot = crash_slot_of(number);
    if (state.action != nullptr) {
        state.action(state.context, number);
    }
    end_every_descendant_now();
    if (slot >= 0) {
        ::sigaction(number, &state.crash_previous[static_cast<std::size_t>(slot)], nullptr);
        state.crash_installed[static_cast<std::size_t>(slot)] = false;
    }
    // A fault happens again on the way back and meets the earlier handling; a signal that was
    // sent (or an abort, which would not come again) is sent again.
    if (info == nullptr || info->si_code <= 0 || number == SIGABRT) {
        ::raise(number);
    }
}

void install_crash_handlers() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
        stack_t alternate{};
        alternate.ss_sp = crash_stack;
        alternate.ss_size = sizeof crash_stack;
        ::sigaltstack(&alternate, nullptr);
    }
    struct sigaction ours = {};
    ours.sa_sigaction = on_crash_signal;
    // SA_RESETHAND and SA_NODEFER: a crash within the last work ends the program at once.
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
    sigemptyset(&ours.sa_mask);
    for (std::size_t i = 0; i < crash_signals.size(); ++i) {
        state.crash_installed[i] = false;
        if (::sigaction(crash_signals[i], nullptr, &state.crash_previous[i]) != 0) {
            continue;
        }
        if ((state.crash_previous[i].sa_flags & SA_SIGINFO) == 0 &&
            state.crash_previous[i].sa_handler == SIG_IGN) {
            continue;
        }
        state.crash_installed[i] = ::sigaction(crash_signals[i], &ours, nullptr) == 0;
    }
}

}  // namespace

bool is_crash_signal(int signal_number) {
    return crash_slot_of(signal_number) >= 0;
}

EndingSignals::EndingSignals(BeforeEnding action, void* context, bool restart_calls) {
    state.action = action;
    state.context = context;
    state.holding = 0;
    state.held = 0;
    struct sigaction ours = {};
    ours.sa_handler = on_ending_signal;
    ours.sa_flags = restart_calls ? SA_RESTART : 0;
    sigemptyset(&ours.sa_mask);
    // One ending at a time: the others wait while one handler runs.
    for (int number : ending_signals) {
        sigaddset(&ours.sa_mask, number);
    }
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
        state.installed[i] = false;
        if (::sigaction(ending_signals[i], nullptr, &state.previous[i]) != 0) {
            continue;
        }
        // A signal the host told us to ignore (nohup, a background job) stays ignored.
        if ((state.previous[i].sa_flags & SA_SIGINFO) == 0 &&
            state.previous[i].sa_handler == SIG_IGN) {
            continue;
        }
        state.installed[i] = ::sigaction(ending_signals[i], &ours, nullptr) == 0;
    }
    install_crash_handlers();
}

EndingSignals::~EndingSignals() {
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
        if (state.installed[i]) {
            ::sigaction(ending_signals[i], &state.previous[i], nullptr);
            state.installed[i] = false;
        }
    }
    for (std::size_t i = 0; i < crash_signals.size(); ++i) {
        if (state.crash_installed[i]) {
            ::sigaction(crash_signals[i], &state.crash_previous[i], nullptr);
            state.crash_installed[i] = false;
        }
    }
    state.holding = 0;
    state.held = 0;
    state.action = nullptr;
    state.context = nullptr;
}

void end_by_signal(int number) {
    // Nothing the shell started outlives it: what still runs below it is ended first.
    end_every_descendant_now();
    int slot = slot_of(number);
    if (slot >= 0 && state.installed[static_cast<std::size_t>(slot)]) {
        ::sigaction(number, &state.previous[static_cast<std::size_t>(slot)], nullptr);
        state.installed[static_cast<std::size_t>(slot)] = false;
    }
    // Within the handler the signal is blocked until the handler returns and then takes its
    // earlier course; outside it, it does so at once.
    ::raise(number);
}

InterruptsHeldForChild::InterruptsHeldForChild() {
    for (std::size_t i = 0; i < interrupt_signals.size(); ++i) {
        int slot = slot_of(interrupt_signals[i]);
        if (state.installed[static_cast<std::size_t>(slot)]) {
            continue;
        }
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ignored_[i] = ::sigaction(interrupt_signals[i], &ignore, &saved_[i]) == 0;
    }
    state.holding = 1;
}

InterruptsHeldForChild::~InterruptsHeldForChild() {
    state.holding = 0;
    for (std::size_t i = 0; i < interrupt_signals.size(); ++i) {
        if (ignored_[i]) {
            ::sigaction(interrupt_signals[i], &saved_[i], nullptr);
        }
    }
    if (int number = state.held; number != 0) {
        state.held = 0;
        ::raise(number);  // the handler now acts on it
    }
}

}  // namespace ondrel::platform::terminal
