// The signals around a child. See child_signals.hpp.
#include "platform/host/child_signals.hpp"

#include <algorithm>

namespace ondrel::platform {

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

SignalsToReset signals_to_reset() {
    SignalsToReset resets;
    for (int number : SignalsForTheChild::changed) {
        resets.numbers[resets.count++] = number;
    }
    const auto* first_fixed = SignalsForTheChild::changed.begin();
    const auto* last_fixed = SignalsForTheChild::changed.end();
    for (int number = 1; number < NSIG; ++number) {
        struct sigaction now = {};
        // SIGKILL and SIGSTOP cannot be changed; the C library's own signals are refused.
        if (number == SIGKILL || number == SIGSTOP ||
            std::find(first_fixed, last_fixed, number) != last_fixed ||
            ::sigaction(number, nullptr, &now) != 0) {
            continue;
        }
        const bool standard = (now.sa_flags & SA_SIGINFO) == 0 && now.sa_handler == SIG_DFL;
        if (!standard) {
            resets.numbers[resets.count++] = number;
        }
    }
    return resets;
}

}  // namespace ondrel::platform
