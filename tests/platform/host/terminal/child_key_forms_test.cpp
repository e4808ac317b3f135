// The keys a child program gets: the user's keys (in the forms an xterm-like terminal sends them)
// encoded again in the forms of the terminfo entry of the child's TERM and the modes it has
// set, against the real entries of the terminfo database; text, control keys and Alt keys as
// typed; sequences that are no key dropped; a sequence split across reads kept until complete.
#include "platform/host/terminal/child_key_forms.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/host/terminal/terminfo_entry.hpp"

namespace {

using ondrel::platform::ChildKeyModes;
using ondrel::platform::terminal::ChildKeyForms;
using ondrel::platform::terminal::read_terminfo_key_forms;

constexpr ChildKeyModes normal{};
constexpr ChildKeyModes application{.application_cursor = true, .application_keypad = true};

std::string encoded(const std::string& term, const std::string& typed, ChildKeyModes modes) {
    ChildKeyForms forms({}, read_terminfo_key_forms(term));
    return forms.encode(typed, modes, true);
}

TEST(ChildKeyForms, EachKeyInTheChildsEntryAndModes) {
    struct Case {
        const char* name;
        const char* term;
        std::string typed;
        ChildKeyModes modes;
        std::string expected;
    };
    const Case cases[] = {
        {"Up, normal cursor keys", "xterm-256color", "\x1b[A", normal, "\x1b[A"},
        {"Up, application cursor keys", "xterm-256color", "\x1b[A", application, "\x1bOA"},
        {"Up sent in SS3 form, normal", "xterm-256color", "\x1bOA", normal, "\x1b[A"},
        {"Down in less's mode", "screen", "\x1b[B", application, "\x1bOB"},
        {"Left, no entry: xterm's form", "", "\x1b[D", application, "\x1bOD"},
        {"Linux console's Up in application mode", "linux", "\x1b[A", application, "\x1bOA"},
        {"Home, xterm, normal", "xterm-256color", "\x1b[H", normal, "\x1b[H"},
        {"Home, xterm, application", "xterm-256color", "\x1b[1~", application, "\x1bOH"},
        {"Home, screen: its own form in either mode", "screen", "\x1b[H", normal, "\x1b[1~"},
        {"End, tmux", "tmux-256color", "\x1b[F", application, "\x1b[4~"},
        {"End, xterm, application", "xterm-256color", "\x1b[4~", application, "\x1bOF"},
        {"Page Down", "xterm-256color", "\x1b[6~", application, "\x1b[6~"},
        {"Delete", "linux", "\x1b[3~", normal, "\x1b[3~"},
        {"F1, xterm", "xterm-256color", "\x1bOP", normal, "\x1bOP"},
        {"F1, Linux console", "linux", "\x1bOP", normal, "\x1b[[A"},
        {"F5, Linux console", "linux", "\x1b[15~", normal, "\x1b[[E"},
        {"F12, screen", "screen", "\x1b[24~", normal, "\x1b[24~"},
        {"Shift+F1, xterm", "xterm-256color", "\x1b[1;2P", normal, "\x1b[1;2P"},
        {"Ctrl+Up", "xterm-256color", "\x1b[1;5A", application, "\x1b[1;5A"},
        {"Alt+Right", "screen", "\x1b[1;3C", normal, "\x1b[1;3C"},
        {"Shift+Tab", "xterm-256color", "\x1b[Z", normal, "\x1b[Z"},
        {"keypad 0, application keypad", "xterm-256color", "\x1bOp", application, "\x1bOp"},
        {"keypad 0, numeric keypad", "xterm-256color", "\x1bOp", normal, "0"},
        {"keypad Enter, numeric keypad", "xterm-256color", "\x1bOM", normal, "\r"},
        {"text and control keys as typed", "xterm-256color", "ab\r\x7f\x03", application,
         "ab\r\x7f\x03"},
        {"UTF-8 beyond the code page as typed", "xterm-256color", "\xe2\x82\xac\xc3\xa9", normal,
         "\xe2\x82\xac\xc3\xa9"},
        {"Alt with a letter as typed", "xterm-256color", "\x1bx", normal, "\x1bx"},
        {"a lone Esc", "xterm-256color", "\x1b", normal, "\x1b"},
        {"bracketed paste marks dropped", "xterm-256color", "\x1b[200~hi\x1b[201~", normal, "hi"},
        {"focus report dropped", "xterm-256color", "\x1b[I", normal, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoded(c.term, c.typed, c.modes), c.expected);
    }
}

TEST(ChildKeyForms, ASequenceSplitAcrossReadsWaitsForItsEnd) {
    ChildKeyForms forms({}, read_terminfo_key_forms("xterm-256color"));
    EXPECT_EQ(forms.encode("x\x1b[", application, false), "x");
    EXPECT_TRUE(forms.waiting());
    EXPECT_EQ(forms.encode("A", application, false), "\x1bOA");
    EXPECT_FALSE(forms.waiting());
    // An ESC with nothing after it waits for the short settling wait, then is the Esc key.
    EXPECT_EQ(forms.encode("\x1b", application, false), "");
    EXPECT_EQ(forms.encode("", application, true), "\x1b");
}

}  // namespace
