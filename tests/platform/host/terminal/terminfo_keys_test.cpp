// The keys terminfo names for a terminal, read from the installed database as the program
// reads the user's entry: the sequences the common forms do not cover (the Linux console's
// keypad 5, the ANSI console's Insert, the BSD, Sun, VT52 and Mach consoles' own keys, the two
// numberings of F13 and up) decode to their BIOS keys; and for every entry, every key
// sequence it names decodes to a key, whole, without waiting for more.
#include "platform/host/terminal/terminfo_keys.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/terminal/key_decoder.hpp"
#include "platform/host/terminal/terminfo_entry.hpp"

// Last: <term.h> defines a macro for every capability name.
#include <curses.h>
#include <term.h>

namespace ondrel::platform::terminal {
namespace {

// The entry's own key strings, by capability name, as the database holds them.
std::vector<std::pair<std::string, std::string>> key_strings(const char* term) {
    std::vector<std::pair<std::string, std::string>> strings;
    int status = 0;
    if (setupterm(term, 1, &status) != OK) {
        return strings;
    }
    for (const std::string& name : terminfo_key_names()) {
        char* value = tigetstr(name.c_str());
        if (value != nullptr && value != reinterpret_cast<char*>(-1)) {  // NOLINT
            strings.emplace_back(name, value);
        }
    }
    del_curterm(cur_term);
    return strings;
}

std::string describe(Key key) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X:%02X", key.scan, key.code);
    return text;
}

bool entry_installed(const char* term) {
    return read_terminfo_entry(1, term).found;
}

TEST(TerminfoKeys, KeysOnlyTheirTerminalsSendDecodeToTheirBiosKeys) {
    struct Case {
        const char* term;
        const char* capability;
        std::string bytes;
        Key key;
    };
    const Case cases[] = {
        {"linux", "kb2", "\x1b[G", {0, 0x4C}},      // keypad 5
        {"linux", "kf13", "\x1b[25~", {0, 0x56}},   // Shift+F3
        {"ansi", "kich1", "\x1b[L", {0, 0x52}},     // Insert
        {"rxvt", "kf21", "\x1b[23$", {0, 0x87}},    // Shift+F11
        {"rxvt", "kf23", "\x1b[11^", {0, 0x5E}},    // Ctrl+F1
        {"xterm", "kf13", "\x1b[1;2P", {0, 0x54}},  // Shift+F1
        {"xterm", "kf49", "\x1b[1;3P", {0, 0x68}},  // Alt+F1
        {"xterm", "ka1", "\x1bOw", {'7', 0x47}},    // the keypad's 7, as the keypad gives it
        {"cons25", "knp", "\x1b[G", {0, 0x51}},     // Page Down
        {"cons25", "kf1", "\x1b[M", {0, 0x3B}},     // F1
        {"cons25", "kf15", "\x1b[a", {0, 0x56}},    // Shift+F3
        {"cons25", "kdch1", "\x7f", {0, 0x53}},     // Delete
        {"cons25", "kcbt", "\x1b[Z", {0, 0x0F}},    // Shift+Tab, also named kf14
        {"sun", "kf1", "\x1b[224z", {0, 0x3B}},     // F1
        {"sun", "khome", "\x1b[214z", {0, 0x47}},   // Home
        {"vt52",
         "kcuu1",
         "\x1b"
         "A",
         {0, 0x48}},                               // Up
        {"vt52", "kf1", "\x1bP", {0, 0x3B}},       // F1
        {"vt52", "kb2", "\x1b?r", {0, 0x4C}},      // keypad 5
        {"mach", "kdch1", "\x1b[9", {0, 0x53}},    // Delete
        {"mach", "knp", "\x1b[U", {0, 0x51}},      // Page Down
        {"vt100", "kf5", "\x1bOt", {0, 0x3F}},     // F5
        {"tmux", "kDC5", "\x1b[3;5~", {0, 0x93}},  // Ctrl+Delete
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + c.capability);
        if (!entry_installed(c.term)) {
            continue;  // not in this system's terminfo database
        }
        bool named = false;
        for (const auto& [name, bytes] : key_strings(c.term)) {
            named = named || (name == c.capability && bytes == c.bytes);
        }
        EXPECT_TRUE(named) << "the entry names another sequence";
        const TerminfoEntry entry = read_terminfo_entry(1, c.term);
        for (bool settled : {false, true}) {
            DecodeStep step = decode_key(c.bytes, settled, entry.keys);
            ASSERT_EQ(step.status, DecodeStatus::key);
            EXPECT_EQ(step.length, c.bytes.size());
            EXPECT_EQ(describe(step.key), describe(c.key));
        }
    }
}

TEST(TerminfoKeys, EveryKeyAnEntryNamesDecodesWhole) {
    const char* terms[] = {"ansi",   "cons25", "cygwin", "Eterm",         "hurd",
                           "linux",  "mach",   "pcansi", "rxvt",          "rxvt-unicode",
                           "screen", "sun",    "tmux",   "vt52",          "vt100",
                           "vt220",  "wsvt25", "xterm",  "xterm-256color"};
    int entries = 0;
    for (const char* term : terms) {
        SCOPED_TRACE(term);
        if (!entry_installed(term)) {
            continue;
        }
        ++entries;
        const TerminfoEntry entry = read_terminfo_entry(1, term);
        const bool vt220_numbering = [&] {
            for (const auto& [name, bytes] : key_strings(term)) {
                if (name == "kf13") {
                    return bytes == "\x1b[25~";
                }
            }
            return false;
        }();
        std::vector<std::string> seen;
        for (const auto& [name, bytes] : key_strings(term)) {
            SCOPED_TRACE(name);
            std::optional<Key> key = terminfo_key(name, vt220_numbering);
            ASSERT_TRUE(key.has_value());
            DecodeStep step = decode_key(bytes, false, entry.keys);
            ASSERT_EQ(step.status, DecodeStatus::key) << "dropped or waiting";
            EXPECT_EQ(step.length, bytes.size());
            EXPECT_NE(step.key.scan, 0);
            // Its own key, unless a name before it in the entry gave the same sequence, or
            // the keypad gives it as the key at that place.
            const bool first = std::find(seen.begin(), seen.end(), bytes) == seen.end();
            seen.push_back(bytes);
            if (first && step.key.scan != key->scan) {
                ADD_FAILURE() << describe(step.key) << " for " << describe(*key);
            }
        }
    }
    if (entries == 0) {
        GTEST_SKIP() << "no terminfo database";
    }
}

}  // namespace
}  // namespace ondrel::platform::terminal
