// The keys the user types, encoded again for a child program: each key is decoded as the shell
// decodes it (with the sequences of the user's terminal), and a cursor, editing or function key
// is sent in the form the child's terminfo entry names for it, in the modes the child has set;
// where the entry names none, in xterm's form. Everything else goes on as it was typed. Pure:
// the child's forms are handed in (terminfo_key_forms).
//
// The forms of a terminfo entry are those of keypad transmit mode (after its smkx): where an
// entry names the SS3 form of a cursor key or of Home and End ("ESC O A"), a child that has not
// set application cursor keys gets the CSI form ("ESC [ A"), as the terminal sends it then; an
// entry's CSI form of one of them is sent as SS3 in application mode. Other forms ("ESC [ 1 ~"
// for Home) do not change with the mode. The keypad's application forms (ESC O p ... ESC O y and
// its operators) reach the child only in application keypad mode; otherwise the keypad's
// characters do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/processes/child_keys.hpp"
#include "platform/host/terminal/key_decoder.hpp"

namespace ondrel::platform::terminal {

class ChildKeyForms {
  public:
    // user_keys: the sequences of the user's terminal beyond the common ones (as the keyboard
    // has them); child_forms: every key form of the child's entry, one per key.
    ChildKeyForms(std::vector<KeySequence> user_keys, std::vector<KeySequence> child_forms);

    std::string encode(std::string_view typed, const ChildKeyModes& modes, bool settled);
    bool waiting() const { return !pending_.empty(); }

  private:
    std::string form_of(const Key& key, std::string_view typed, const ChildKeyModes& modes) const;

    std::vector<KeySequence> user_keys_;
    std::vector<KeySequence> child_forms_;
    std::string pending_;
};

// xterm's form of a cursor, editing or function key with its modifiers, in the given cursor
// mode; empty for a key that has none.
std::string xterm_key_form(const Key& key, bool application_cursor);

}  // namespace ondrel::platform::terminal
