// The shell's signals while a child runs. See child_signals.hpp.
#include "platform/host/child_signals.hpp"

namespace ondrel::platform {

SignalsForTheChild::SignalsForTheChild() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (std::size_t i = 0; i < signals.size(); ++i) {
        ::sigaction(signals[i], &ignore, &saved_[i]);
    }
}

SignalsForTheChild::~SignalsForTheChild() {
    for (std::size_t i = 0; i < signals.size(); ++i) {
        ::sigaction(signals[i], &saved_[i], nullptr);
    }
}

}  // namespace ondrel::platform
