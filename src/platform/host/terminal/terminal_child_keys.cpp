// The keys for a child program on the user's terminal. See terminal_child_keys.hpp.
#include "platform/host/terminal/terminal_child_keys.hpp"

#include <utility>

#include "platform/host/terminal/terminfo_entry.hpp"

namespace ondrel::platform::terminal {

// Turns typed bytes into a child's keys through one ChildKeyForms at a time, built from the user's
// keys and the forms kept for the child's TERM.
TerminalChildKeys::TerminalChildKeys(std::vector<KeySequence> user_keys)
    : user_keys_(std::move(user_keys)) {}

void TerminalChildKeys::start_child(const std::string& term) {
    auto found = forms_by_term_.find(term);
    if (found == forms_by_term_.end()) {
        found = forms_by_term_.emplace(term, read_terminfo_key_forms(term)).first;
    }
    // Replaces the previous child's object, so a sequence it was still waiting on is not carried
    // over.
    forms_.emplace(user_keys_, found->second);
}

std::string TerminalChildKeys::encode(std::string_view typed, const ChildKeyModes& modes,
                                      bool settled) {
    // An encode before any start_child sets up forms under an empty name; later calls reuse them.
    if (!forms_) {
        start_child({});
    }
    return forms_->encode(typed, modes, settled);
}

bool TerminalChildKeys::waiting() const {
    return forms_ && forms_->waiting();
}

}  // namespace ondrel::platform::terminal
