// The key decoder over byte strings: every key sequence it knows, whole and when the bytes
// arrive split; prefixes that wait for more bytes, a terminal's own table of sequences, and
// every byte string consumed.
#include "platform/host/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/key_decoding.hpp"

namespace ondrel::platform::terminal {
namespace {

using testing::check_cases;
using testing::describe;
using testing::KeyCase;

// A table drives check_cases over whole key sequences, and the later tests call decode_key
// directly to pin down its contract. It decodes the front of a byte string and returns a status, a
// key and the number of bytes used, so a caller removes that many bytes and calls again. The
// settled argument decides what an unfinished prefix means: false leaves it waiting, true forces a
// result from what is there. An optional table of sequences is tried before the common forms.
const std::vector<KeyCase> sequence_cases = {
    // Cursor keys in normal and application mode, and with xterm's modifier parameter.
    {.name = "up", .bytes = "\x1b[A", .keys = {{0, 0x48}}},
    {.name = "down", .bytes = "\x1b[B", .keys = {{0, 0x50}}},
    {.name = "right", .bytes = "\x1b[C", .keys = {{0, 0x4D}}},
    {.name = "left", .bytes = "\x1b[D", .keys = {{0, 0x4B}}},
    {.name = "left ss3", .bytes = "\x1bOD", .keys = {{0, 0x4B}}},
    {.name = "up ss3", .bytes = "\x1bOA", .keys = {{0, 0x48}}},
    {.name = "shift+left (grey key unchanged)", .bytes = "\x1b[1;2D", .keys = {{0, 0x4B}}},
    {.name = "ctrl+left", .bytes = "\x1b[1;5D", .keys = {{0, 0x73}}},
    {.name = "ctrl+right", .bytes = "\x1b[1;5C", .keys = {{0, 0x74}}},
    {.name = "ctrl+up", .bytes = "\x1b[1;5A", .keys = {{0, 0x8D}}},
    {.name = "ctrl+down", .bytes = "\x1b[1;5B", .keys = {{0, 0x91}}},
    {.name = "alt+up", .bytes = "\x1b[1;3A", .keys = {{0, 0x98}}},
    {.name = "ctrl+alt+left is alt", .bytes = "\x1b[1;7D", .keys = {{0, 0x9B}}},
    {.name = "meta counts as alt", .bytes = "\x1b[1;9D", .keys = {{0, 0x9B}}},
    {.name = "keypad 5", .bytes = "\x1b[E", .keys = {{0, 0x4C}}},
    {.name = "keypad 5 linux console", .bytes = "\x1b[G", .keys = {{0, 0x4C}}},
    {.name = "insert ansi console", .bytes = "\x1b[L", .keys = {{0, 0x52}}},
    // Home and End in all their forms.
    {.name = "home", .bytes = "\x1b[H", .keys = {{0, 0x47}}},
    {.name = "end", .bytes = "\x1b[F", .keys = {{0, 0x4F}}},
    {.name = "home ss3", .bytes = "\x1bOH", .keys = {{0, 0x47}}},
    {.name = "end ss3", .bytes = "\x1bOF", .keys = {{0, 0x4F}}},
    {.name = "home vt220", .bytes = "\x1b[1~", .keys = {{0, 0x47}}},
    {.name = "end vt220", .bytes = "\x1b[4~", .keys = {{0, 0x4F}}},
    {.name = "home rxvt", .bytes = "\x1b[7~", .keys = {{0, 0x47}}},
    {.name = "end rxvt", .bytes = "\x1b[8~", .keys = {{0, 0x4F}}},
    {.name = "ctrl+home", .bytes = "\x1b[1;5H", .keys = {{0, 0x77}}},
    {.name = "ctrl+end", .bytes = "\x1b[1;5F", .keys = {{0, 0x75}}},
    // The tilde keys.
    {.name = "insert", .bytes = "\x1b[2~", .keys = {{0, 0x52}}},
    {.name = "delete", .bytes = "\x1b[3~", .keys = {{0, 0x53}}},
    {.name = "page up", .bytes = "\x1b[5~", .keys = {{0, 0x49}}},
    {.name = "page down", .bytes = "\x1b[6~", .keys = {{0, 0x51}}},
    {.name = "ctrl+page up", .bytes = "\x1b[5;5~", .keys = {{0, 0x84}}},
    {.name = "ctrl+page down", .bytes = "\x1b[6;5~", .keys = {{0, 0x76}}},
    {.name = "alt+delete", .bytes = "\x1b[3;3~", .keys = {{0, 0xA3}}},
    {.name = "ctrl+insert", .bytes = "\x1b[2;5~", .keys = {{0, 0x92}}},
    {.name = "rxvt ctrl+page up", .bytes = "\x1b[5^", .keys = {{0, 0x84}}},
    {.name = "rxvt shift+delete", .bytes = "\x1b[3$", .keys = {{0, 0x53}}},
    {.name = "rxvt ctrl+shift+end", .bytes = "\x1b[4@", .keys = {{0, 0x75}}},
    {.name = "rxvt shift+left", .bytes = "\x1b[d", .keys = {{0, 0x4B}}},
    {.name = "rxvt ctrl+left", .bytes = "\x1bOd", .keys = {{0, 0x73}}},
    // Function keys.
    {.name = "f1 ss3", .bytes = "\x1bOP", .keys = {{0, 0x3B}}},
    {.name = "f4 ss3", .bytes = "\x1bOS", .keys = {{0, 0x3E}}},
    {.name = "f1 vt220", .bytes = "\x1b[11~", .keys = {{0, 0x3B}}},
    {.name = "f4 vt220", .bytes = "\x1b[14~", .keys = {{0, 0x3E}}},
    {.name = "f1 linux", .bytes = "\x1b[[A", .keys = {{0, 0x3B}}},
    {.name = "f5 linux", .bytes = "\x1b[[E", .keys = {{0, 0x3F}}},
    {.name = "f5", .bytes = "\x1b[15~", .keys = {{0, 0x3F}}},
    {.name = "f6", .bytes = "\x1b[17~", .keys = {{0, 0x40}}},
    {.name = "f10", .bytes = "\x1b[21~", .keys = {{0, 0x44}}},
    {.name = "f11", .bytes = "\x1b[23~", .keys = {{0, 0x85}}},
    {.name = "f12", .bytes = "\x1b[24~", .keys = {{0, 0x86}}},
    {.name = "shift+f1", .bytes = "\x1b[1;2P", .keys = {{0, 0x54}}},
    {.name = "ctrl+f2", .bytes = "\x1b[1;5Q", .keys = {{0, 0x5F}}},
    {.name = "alt+f4", .bytes = "\x1b[1;3S", .keys = {{0, 0x6B}}},
    {.name = "old xterm ctrl+f1", .bytes = "\x1bO5P", .keys = {{0, 0x5E}}},
    {.name = "shift+f5", .bytes = "\x1b[15;2~", .keys = {{0, 0x58}}},
    {.name = "ctrl+f10", .bytes = "\x1b[21;5~", .keys = {{0, 0x67}}},
    {.name = "alt+f10", .bytes = "\x1b[21;3~", .keys = {{0, 0x71}}},
    {.name = "shift+f11", .bytes = "\x1b[23;2~", .keys = {{0, 0x87}}},
    {.name = "ctrl+f12", .bytes = "\x1b[24;5~", .keys = {{0, 0x8A}}},
    // The VT220's F13-F20: Shift+F3 to Shift+F10 on the Linux console and in rxvt.
    {.name = "vt220 f13 is shift+f3", .bytes = "\x1b[25~", .keys = {{0, 0x56}}},
    {.name = "vt220 f16 is shift+f6", .bytes = "\x1b[29~", .keys = {{0, 0x59}}},
    {.name = "vt220 f20 is shift+f10", .bytes = "\x1b[34~", .keys = {{0, 0x5D}}},
    {.name = "rxvt ctrl+f13 is ctrl+f3", .bytes = "\x1b[25^", .keys = {{0, 0x60}}},
    {.name = "rxvt shift+f11", .bytes = "\x1b[23$", .keys = {{0, 0x87}}},
    {.name = "vt220 f14 no number between", .bytes = "\x1b[27~", .keys = {}},
    {.name = "alt+f12", .bytes = "\x1b[24;3~", .keys = {{0, 0x8C}}},
    {.name = "shift+tab", .bytes = "\x1b[Z", .keys = {{0, 0x0F}}},
    // The keypad in application mode has characters.
    {.name = "keypad 0", .bytes = "\x1bOp", .keys = {{'0', 0x52}}},
    {.name = "keypad 7", .bytes = "\x1bOw", .keys = {{'7', 0x47}}},
    {.name = "keypad enter", .bytes = "\x1bOM", .keys = {{13, 0x1C}}},
    {.name = "keypad star", .bytes = "\x1bOj", .keys = {{'*', 0x37}}},
    {.name = "keypad minus", .bytes = "\x1bOm", .keys = {{'-', 0x4A}}},
    {.name = "keypad plus", .bytes = "\x1bOk", .keys = {{'+', 0x4E}}},
    {.name = "keypad dot", .bytes = "\x1bOn", .keys = {{'.', 0x53}}},
    {.name = "keypad slash", .bytes = "\x1bOo", .keys = {{'/', 0x35}}},
    // ESC followed by a key is that key with Alt.
    {.name = "alt+a",
     .bytes = "\x1b"
              "a",
     .keys = {{0, 0x1E}}},
    {.name = "alt+shift+x", .bytes = "\x1bX", .keys = {{0, 0x2D}}},
    {.name = "alt+1",
     .bytes = "\x1b"
              "1",
     .keys = {{0, 0x78}}},
    {.name = "alt+0",
     .bytes = "\x1b"
              "0",
     .keys = {{0, 0x81}}},
    {.name = "alt+=", .bytes = "\x1b=", .keys = {{0, 0x83}}},
    {.name = "alt+comma", .bytes = "\x1b,", .keys = {{0, 0x33}}},
    {.name = "alt+space", .bytes = "\x1b ", .keys = {{' ', 0x39}}},
    {.name = "alt+backspace", .bytes = "\x1b\x7f", .keys = {{0, 0x0E}}},
    {.name = "alt+enter", .bytes = "\x1b\r", .keys = {{0, 0x1C}}},
    {.name = "alt+tab", .bytes = "\x1b\t", .keys = {{0, 0xA5}}},
    {.name = "ctrl+alt+c", .bytes = "\x1b\x03", .keys = {{0, 0x2E}}},
    {.name = "esc then esc", .bytes = "\x1b\x1b", .keys = {{27, 0x01}, {27, 0x01}}},
    {.name = "esc before a sequence", .bytes = "\x1b\x1b[A", .keys = {{27, 0x01}, {0, 0x48}}},
    {.name = "lone esc", .bytes = "\x1b", .keys = {{27, 0x01}}},
    {.name = "esc [ alone is alt+[", .bytes = "\x1b[", .keys = {{0, 0x1A}}},
    {.name = "esc O alone is alt+o", .bytes = "\x1bO", .keys = {{0, 0x18}}},
    {.name = "esc before a letter beyond ascii",
     .bytes = "\x1b\xc3\xa9",
     .keys = {{27, 0x01}, {0x82, 0}}},
    // Several keys in one read.
    {.name = "keys in a row",
     .bytes = "ab\x1b[Dc\x1bOP\r",
     .keys = {{'a', 0x1E}, {'b', 0x30}, {0, 0x4B}, {'c', 0x2E}, {0, 0x3B}, {13, 0x1C}}},
};

// Xterm's modifier parameter is one more than a sum of bits: Shift 1, Alt 2, Ctrl 4, Meta 8. So 5
// is Ctrl and gives Left scan code 0x73, while 7 is Ctrl with Alt, where Alt wins and gives 0x9B;
// 9 is Meta and gives 0x9B as well. Alt with a letter clears the character code and keeps the scan
// code, but Alt+digit moves to its own range, 0x78 for '1' up to 0x81 for '0', and Alt+Space keeps
// its character.
TEST(KeyDecoder, KeySequences) {
    check_cases(sequence_cases);
}

// Each prefix is decoded twice, first as input that may go on and then as input that has ended,
// because the same bytes must wait in one case and be resolved in the other.
TEST(KeyDecoder, UnsettledPrefixesWaitForMoreBytes) {
    // The prefixes stop at different depths of each form: after ESC alone, after the introducer,
    // inside the parameters, and after one, two or three bytes of a UTF-8 character. None holds a
    // zero byte, so a plain C string keeps its full length.
    const char* prefixes[] = {"\x1b",   "\x1b[",  "\x1bO", "\x1b[1",   "\x1b[1;",     "\x1b[1;5",
                              "\x1b[[", "\x1bO5", "\xe2",  "\xe2\x95", "\xf0\x9f\x98"};
    for (const char* prefix : prefixes) {
        SCOPED_TRACE(::testing::PrintToString(std::string(prefix)));
        DecodeStep step = decode_key(prefix, false);
        EXPECT_EQ(step.status, DecodeStatus::need_more);
        // Waiting uses up nothing. The caller keeps the bytes and tries again with more added; a
        // length above zero here would lose the start of the sequence.
        EXPECT_EQ(step.length, 0U);
        // Once settled, the prefix must be resolved, as a key or as dropped bytes. The tables hold
        // both outcomes: ESC [ alone becomes Alt+[, while ESC [ 1 ; gives no key. Still waiting
        // here would leave the bytes stuck.
        EXPECT_NE(decode_key(prefix, true).status, DecodeStatus::need_more);
    }
    // Empty input is the exception: even when settled there is nothing to use up, so a loop over
    // the decoder has to stop when its bytes run out.
    EXPECT_EQ(decode_key("", true).status, DecodeStatus::need_more);
}

// The entries overlap the common forms on purpose. ESC [ G is keypad 5 without a table and Page
// Down with this one, so a decoder that tried the common forms first would return scan code 0x4C
// instead of 0x51.
TEST(KeyDecoder, TheTerminalsOwnSequencesComeFirst) {
    // As a BSD console and a VT52 send them: sequences that mean other keys elsewhere.
    const std::vector<KeySequence> table = {
        {.bytes = "\x1b[G", .key = {0, 0x51}},  // Page Down, not keypad 5
        {.bytes = "\x1b[M", .key = {0, 0x3B}},  // F1
        {.bytes = "\x1b"
                  "A",
         .key = {0, 0x48}},                     // Up, not Alt+A
        {.bytes = "\x1b?r", .key = {0, 0x4C}},  // keypad 5
        {.bytes = "\x7f", .key = {0, 0x53}},    // Delete, not Backspace
        {.bytes = "\x1b[9", .key = {0, 0x53}},  // no final byte of its own
    };
    // The settled flag goes straight to decode_key, and length is the number of bytes the step
    // must use, which is 0 when it waits.
    struct TableCase {
        const char* name;
        std::string bytes;
        bool settled;
        DecodeStatus status;
        Key key;
        std::size_t length;
    };
    // Extra bytes show that a match stops at its own end: ESC [ G x uses 3 bytes and leaves the
    // 'x'. ESC [ 9 ends in a digit, which the common forms would read as an unfinished parameter,
    // yet the table entry completes it at once. ESC ? is only the start of ESC ? r, so it waits
    // while unsettled; settled, it falls back to Alt with the '/' key, scan code 0x35, and uses 2
    // bytes.
    const TableCase cases[] = {
        {"a table sequence", "\x1b[Gx", false, DecodeStatus::key, {0, 0x51}, 3},
        {"another", "\x1b[M", false, DecodeStatus::key, {0, 0x3B}, 3},
        {"two bytes",
         "\x1b"
         "Ab",
         false,
         DecodeStatus::key,
         {0, 0x48},
         2},
        {"a single byte", "\x7f", false, DecodeStatus::key, {0, 0x53}, 1},
        {"a sequence the grammar would wait on", "\x1b[9", false, DecodeStatus::key, {0, 0x53}, 3},
        {"the start of one waits", "\x1b?", false, DecodeStatus::need_more, {}, 0},
        {"settled, it is what it begins with", "\x1b?", true, DecodeStatus::key, {0, 0x35}, 2},
        {"the common forms go on", "\x1b[A", false, DecodeStatus::key, {0, 0x48}, 3},
        {"as do other bytes", "\x08", false, DecodeStatus::key, {0x08, 0x0E}, 1},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        DecodeStep step = decode_key(c.bytes, c.settled, table);
        EXPECT_EQ(step.status, c.status);
        EXPECT_EQ(step.length, c.length);
        // The key means something only when the status says there is one; the waiting case leaves
        // its expected key empty, and that value is not compared.
        if (c.status == DecodeStatus::key) {
            EXPECT_EQ(describe({step.key}), describe({c.key}));
        }
    }
}

TEST(KeyDecoder, EveryByteStringIsConsumed) {
    // Each step uses at least one byte of what it is given and never more, for every pair of
    // bytes behind an ESC [ and every lead byte: no input can stall or overrun the decoder.
    for (int a = 0; a < 256; ++a) {
        // The second byte goes up in steps of 3, giving 86 values from 0 to 255. With 256 first
        // bytes that makes 22,016 strings, each decoded from four starting points.
        for (int b = 0; b < 256; b += 3) {
            // The casts are required because braces don't allow narrowing an int variable to char.
            // Built from a list, the string has four bytes even when one of them is zero.
            std::string bytes = {'\x1b', '[', static_cast<char>(a), static_cast<char>(b)};
            // Moving the start along the string tests each byte as a first byte: ESC with a
            // sequence behind it, then '[' as plain text, then the two varied bytes as lead bytes
            // with one or no byte following.
            for (std::size_t start = 0; start < bytes.size(); ++start) {
                // The view is given its length explicitly, so zero bytes inside it count as input
                // and don't end it.
                std::string_view rest(bytes.data() + start, bytes.size() - start);
                DecodeStep step = decode_key(rest, true);
                ASSERT_NE(step.status, DecodeStatus::need_more) << a << " " << b;
                // Dropped bytes must be counted as well; a step of length 0 would make a caller
                // decode the same bytes forever.
                ASSERT_GE(step.length, 1U);
                ASSERT_LE(step.length, rest.size());
            }
        }
    }
}

}  // namespace
}  // namespace ondrel::platform::terminal
