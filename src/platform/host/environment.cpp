#include "platform/host/environment.hpp"

#include <unistd.h>

#include <string>
#include <vector>

namespace ondrel::platform {

Environment host_environment() {
    std::vector<std::string> strings;
    // environ itself can be null, for instance after clearenv, so it is tested before the first
    // string.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        strings.emplace_back(*entry);
    }
    return Environment::for_dos(std::move(strings));
}

}  // namespace ondrel::platform
