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

struct EndingState {
    BeforeEnding action = nullptr;
    void* context = nullptr;
    std::array<struct sigaction, ending_signals.size()> previous{};
    std::array<bool, ending_signals.size()> installed{};
    volatile sig_atomic_t holding = 0;  // a child runs: SIGINT and SIGQUIT wait for its end
    volatile sig_atomic_t held = 0;     // the signal that waits, or 0
};

EndingState state;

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

}  // namespace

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
}

EndingSignals::~EndingSignals() {
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
        if (state.installed[i]) {
            ::sigaction(ending_signals[i], &state.previous[i], nullptr);
            state.installed[i] = false;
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
