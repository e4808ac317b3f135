/*
 * Copies the process's environment strings for Environment::for_dos and reads the working
 * directory afresh on each call.
 */
#include "platform/host/host_environment.hpp"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace ondrel::platform {

Environment host_environment() {
    std::vector<std::string> strings;
    // environ itself can be null, as after clearenv(); the list then stays empty.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        strings.emplace_back(*entry);
    }
    return Environment::for_dos(std::move(strings));
}

std::string host_start_directory() {
    std::error_code error;
    // With an error_code, a working directory that was removed sets error instead of throwing.
    std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string(".") : here.string();
}

}  // namespace ondrel::platform
