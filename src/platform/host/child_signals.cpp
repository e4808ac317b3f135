// The signals around a child. See child_signals.hpp.
#include "platform/host/child_signals.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace ondrel::platform {

// Ignores a set of signals while an object of the class lives, and works out which signals have to
// go back to their default. The constructor saves each earlier action at the index the destructor
// restores it from, so nested objects must end in reverse order. signals_to_reset collects the
// numbers, and reset_signal_to_default then takes one number per call.
SignalsForTheChild::SignalsForTheChild() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < ignored.size(); ++i) {
        ::sigaction(ignored[i], &ignore, &saved_[i]);
    }
}

SignalsForTheChild::~SignalsForTheChild() {
    for (std::size_t i = 0; i < ignored.size(); ++i) {
        ::sigaction(ignored[i], &saved_[i], nullptr);
    }
}

namespace {

// The kernel's form of a signal's handling (rt_sigaction), as on x86-64 and AArch64.
struct KernelSignalAction {
    void (*handler)(int) = SIG_DFL;
    unsigned long flags = 0;
    void (*restorer)() = nullptr;
    std::uint64_t mask = 0;
};

bool at_default(int number) {
    KernelSignalAction now;
    // The kernel accepts only its own set size here, 8 bytes for 64 signals; any other fails with
    // EINVAL, and every signal would then pass for default.
    if (::syscall(SYS_rt_sigaction, number, nullptr, &now, sizeof now.mask) != 0) {
        return true;  // nothing to put back
    }
    // SIG_IGN counts as not default: an ignored signal stays ignored across exec.
    return now.handler == SIG_DFL;
}

}  // namespace

void reset_signal_to_default(int number) {
    const KernelSignalAction standard;
    ::syscall(SYS_rt_sigaction, number, &standard, nullptr, sizeof standard.mask);
}

SignalsToReset signals_to_reset() {
    SignalsToReset resets;
    // These are listed whatever their present handling; the scan below skips them, so it adds none
    // twice.
    for (int number : SignalsForTheChild::changed) {
        resets.numbers[resets.count++] = number;
    }
    const auto* first_changed = SignalsForTheChild::changed.begin();
    const auto* last_changed = SignalsForTheChild::changed.end();
    for (int number = 1; number < NSIG; ++number) {
        // SIGKILL and SIGSTOP are always at their default.
        if (number != SIGKILL && number != SIGSTOP &&
            std::find(first_changed, last_changed, number) == last_changed && !at_default(number)) {
            resets.numbers[resets.count++] = number;
        }
    }
    return resets;
}

}  // namespace ondrel::platform
