/*
 * Keeps the block as a plain list scanned from the front, by the same lookup that decides whether
 * a string is appended.
 */
#include "platform/environment.hpp"

#include <utility>

namespace ondrel::platform {

Environment::Environment(std::vector<std::string> strings) : strings_(std::move(strings)) {}

Environment Environment::for_dos(std::vector<std::string> host_strings) {
    Environment block(std::move(host_strings));
    // An empty "COMSPEC=" counts as present, so SHELL is not used.
    if (!block.value("COMSPEC")) {
        if (auto shell = block.value("SHELL")) {
            block.strings_.push_back("COMSPEC=" + *shell);
        }
    }
    return block;
}

std::optional<std::string> Environment::value(const std::string& name) const {
    for (const std::string& entry : strings_) {
        // The size test keeps the "=" index in range; "PATH" skips "PATHEXT=.COM" because "E"
        // follows.
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
            entry[name.size()] == '=') {
            return entry.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

}  // namespace ondrel::platform
