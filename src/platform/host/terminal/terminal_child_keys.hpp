// The keys for a child program on the user's terminal (child_keys.hpp): the user's terminal's
// own sequences, as the keyboard reads them, and for each child the key forms of the terminfo
// entry of its TERM (read once for each name, then kept for the run).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/processes/child_keys.hpp"
#include "platform/host/terminal/child_key_forms.hpp"

namespace ondrel::platform::terminal {

class TerminalChildKeys final : public ChildKeys {
  public:
    explicit TerminalChildKeys(std::vector<KeySequence> user_keys);

    void start_child(const std::string& term) override;
    std::string encode(std::string_view typed, const ChildKeyModes& modes, bool settled) override;
    bool waiting() const override;

  private:
    std::vector<KeySequence> user_keys_;
    std::map<std::string, std::vector<KeySequence>> forms_by_term_;
    std::optional<ChildKeyForms> forms_;
};

}  // namespace ondrel::platform::terminal
