// Process limits as errors. See process_limits.hpp.
#include "platform/host/processes/process_limits.hpp"

#include <signal.h>

namespace ondrel::platform {

void ignore_file_size_limit_signal() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace ondrel::platform
