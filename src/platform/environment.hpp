// The DOS environment block: the host environment's strings ("NAME=value") in their order.
// When the host names no COMSPEC, SHELL stands in for it, so that the command interpreter of
// a POSIX host is found where a DOS program looks for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ondrel::platform {

class Environment {
  public:
    Environment() = default;
    explicit Environment(std::vector<std::string> strings);
    // The block a DOS program sees for the host's strings: with the COMSPEC stand-in.
    static Environment for_dos(std::vector<std::string> host_strings);

    const std::vector<std::string>& strings() const { return strings_; }
    // The value of the first string that begins with exactly name followed by "=".
    std::optional<std::string> value(const std::string& name) const;

  private:
    std::vector<std::string> strings_;
};

}  // namespace ondrel::platform
