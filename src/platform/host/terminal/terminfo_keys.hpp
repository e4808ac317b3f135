// The keys terminfo names, as BIOS keys: which PC key each capability stands for, and the
// table of the user's terminal's key sequences built from its entry at start. Pure: the
// entry is read through a look-up the caller gives.
//
// kf13 and up have no key of their own on the PC keyboard; terminals number them in one of
// two ways. The xterm family counts them as F1-F12 again with Shift (kf13-kf24), Ctrl
// (kf25-kf36), Ctrl+Shift, Alt and Alt+Shift; the VT220 family (the Linux console, rxvt)
// sends its F13-F20 for Shift+F3 to Shift+F10, F11 and F12 doubling as Shift+F1 and Shift+F2.
// An entry whose kf13 is the VT220's "ESC [ 2 5 ~" is read the second way.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/terminal/key_decoder.hpp"

namespace ondrel::platform::terminal {

// A string capability of the entry by its name ("kcuu1"); empty when it has none.
using CapabilityLookup = std::function<std::string(const char*)>;

// The BIOS key of a key capability in the given numbering of kf13 and up; none for a name that
// is no key of the PC keyboard (kmous, khlp, kf0, ...).
std::optional<Key> terminfo_key(const std::string& name, bool vt220_numbering);

// Every key capability the entry holds, with its BIOS key; only the sequences the decoder does
// not already take as that key are kept.
std::vector<KeySequence> terminfo_key_table(const CapabilityLookup& lookup);

// Every key form the entry names, one per BIOS key (the first name that gives the key): the
// forms a terminal of that entry sends, for encoding keys for a program that uses it.
std::vector<KeySequence> terminfo_key_forms(const CapabilityLookup& lookup);

// The names of every key capability terminfo_key knows, in the order they are looked up.
const std::vector<std::string>& terminfo_key_names();

}  // namespace ondrel::platform::terminal
