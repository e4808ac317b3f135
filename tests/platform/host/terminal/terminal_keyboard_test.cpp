// The terminal front end's keyboard and raw mode on a pseudo-terminal: every key arrives as a
// key (no signals, no flow control, no CR translation), a lone ESC is settled as Esc, a
// sequence split over two writes is one key, the modes are put back exactly, and a terminal
// that goes away ends the input.
#include "platform/host/terminal/terminal_keyboard.hpp"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/terminal/terminal_session.hpp"
#include "platform/host/terminal/terminal_video.hpp"
#include "support/pseudo_terminal.hpp"

namespace ondrel::platform::terminal {
namespace {

// The tests type bytes into a pseudo-terminal and read them back as keys through a session, a
// video and a keyboard built in that order on its slave side. The first test also records the
// terminal modes before the session exists and compares them after it is gone, using this
// function. It compares the flag words and the control characters field by field, since other
// members and padding of termios may differ without meaning.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(TerminalKeyboard, RawKeysEscapeWaitAndModesPutBack) {
    testing::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.opened());
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal.slave(), &before), 0);
    {
        TerminalSession session(terminal.slave(), terminal.slave());
        TerminalVideo video(session, 80, 25);
        TerminalKeyboard keyboard(session, video);
        // An ended input becomes {0xFF, 0xFF}, which matches no expected key, so it shows up as a
        // failed comparison and the remaining cases still run.
        auto next = [&] {
            terminal.take();
            std::optional<Key> key = keyboard.read_key();
            return key.value_or(Key{0xFF, 0xFF});
        };

        struct Case {
            const char* name;
            std::vector<std::string> writes;
            std::vector<Key> keys;
        };
        const Case cases[] = {
            {.name = "Ctrl+C, Ctrl+Z, Ctrl+S, Ctrl+Q and Ctrl+\\ are keys, not signals",
             .writes = {"\x03\x1a\x13\x11\x1c"},
             .keys = {{3, 0x2E}, {26, 0x2C}, {19, 0x1F}, {17, 0x10}, {0x1C, 0x2B}}},
            {.name = "Enter stays CR; DEL is Backspace",
             .writes = {"\r\x7f"},
             .keys = {{13, 0x1C}, {8, 0x0E}}},
            {.name = "a lone ESC is Esc after the wait", .writes = {"\x1b"}, .keys = {{27, 0x01}}},
            {.name = "a sequence in two writes is one key",
             .writes = {"\x1b[", "D"},
             .keys = {{0, 0x4B}}},
            {.name = "UTF-8 in two writes", .writes = {"\xe2\x95", "\x90"}, .keys = {{0xCD, 0}}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // All the writes of a case are sent before its first key is read.
            for (const std::string& bytes : c.writes) {
                terminal.send(bytes);
            }
            for (Key want : c.keys) {
                Key got = next();
                EXPECT_EQ(got.code, want.code);
                EXPECT_EQ(got.scan, want.scan);
            }
            // Nothing may be left over: a sequence wrongly split into several keys would leave
            // some behind and upset the next case.
            EXPECT_FALSE(keyboard.key_available());
        }

        termios raw{};
        ASSERT_EQ(::tcgetattr(terminal.slave(), &raw), 0);
        // With ISIG off, Ctrl+C arrives as byte 3; with ICANON off, bytes can be read without
        // waiting for a line end.
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0U);
        // IXON would take Ctrl+S and Ctrl+Q for flow control, and ICRNL would turn Enter's 13 into
        // 10, which the decoder reads as Ctrl+J.
        EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0U);
        EXPECT_EQ(raw.c_oflag & OPOST, 0U);

        video.finish();
        session.restore();
    }
    termios after{};
    // The modes are read after the block has closed, so the comparison covers the explicit restore
    // and the destructors that run after it.
    ASSERT_EQ(::tcgetattr(terminal.slave(), &after), 0);
    EXPECT_TRUE(same_modes(before, after));
}

TEST(TerminalKeyboard, TerminalThatGoesAwayEndsTheInput) {
    testing::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.opened());
    TerminalSession session(terminal.slave(), terminal.slave());
    TerminalVideo video(session, 80, 25);
    TerminalKeyboard keyboard(session, video);
    terminal.send("q");
    terminal.take();
    std::optional<Key> key = keyboard.read_key();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->code, 'q');
    terminal.drop();
    // The first read proved that input works, so an empty result here comes from the drop. The
    // restore after it runs with the terminal already gone.
    EXPECT_FALSE(keyboard.read_key().has_value());
    session.restore();
}

TEST(TerminalKeyboard, TheTerminalsOwnSequencesAreItsKeys) {
    testing::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.opened());
    TerminalSession session(terminal.slave(), terminal.slave());
    TerminalVideo video(session, 80, 25);
    // As the BSD console's entry names them: Page Down and F1, which elsewhere are no keys.
    TerminalKeyboard keyboard(
        session, video,
        {{.bytes = "\x1b[G", .key = {0, 0x51}}, {.bytes = "\x1b[M", .key = {0, 0x3B}}});
    // The first write ends inside the F1 sequence and the second completes it, so a table sequence
    // must also survive a split. ESC [ A is not in the table and still gives Up.
    terminal.send("\x1b[Ga\x1b[");
    terminal.send("M\x1b[A");
    const Key expected[] = {{0, 0x51}, {'a', 0x1E}, {0, 0x3B}, {0, 0x48}};
    for (Key want : expected) {
        terminal.take();
        std::optional<Key> key = keyboard.read_key();
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->code, want.code);
        EXPECT_EQ(key->scan, want.scan);
    }
    video.finish();
    session.restore();
}

}  // namespace
}  // namespace ondrel::platform::terminal
