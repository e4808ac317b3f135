// The key decoder over single bytes, UTF-8 text, broken sequences and invalid UTF-8, whole and
// when the bytes arrive split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/terminal/key_decoder.hpp"
#include "support/key_decoding.hpp"

namespace ondrel::platform::terminal {
namespace {

using testing::check_cases;
using testing::describe;
using testing::KeyCase;

// Two tables pair byte strings with the keys they must give, and each test passes one of them to
// check_cases. A key is a character code and a scan code; a shifted character shares its partner's
// scan code, so '1' and '!' both have 0x02. Where a control byte is also a key of its own, that
// key wins: 8, 9 and 13 are Backspace, Tab and Enter, while 10 stays Ctrl+J. A broken sequence
// gives no key, but the bytes after it must still decode.
const std::vector<KeyCase> byte_cases = {
    {.name = "letters", .bytes = "aZ", .keys = {{'a', 0x1E}, {'Z', 0x2C}}},
    {.name = "digits and shifted digits",
     .bytes = "1!0)",
     .keys = {{'1', 0x02}, {'!', 0x02}, {'0', 0x0B}, {')', 0x0B}}},
    {.name = "punctuation",
     .bytes = "-=[];'`\\,./",
     .keys = {{'-', 0x0C},
              {'=', 0x0D},
              {'[', 0x1A},
              {']', 0x1B},
              {';', 0x27},
              {'\'', 0x28},
              {'`', 0x29},
              {'\\', 0x2B},
              {',', 0x33},
              {'.', 0x34},
              {'/', 0x35}}},
    {.name = "shifted punctuation",
     .bytes = "_+{}:\"~|<>?@^",
     .keys = {{'_', 0x0C},
              {'+', 0x0D},
              {'{', 0x1A},
              {'}', 0x1B},
              {':', 0x27},
              {'"', 0x28},
              {'~', 0x29},
              {'|', 0x2B},
              {'<', 0x33},
              {'>', 0x34},
              {'?', 0x35},
              {'@', 0x03},
              {'^', 0x07}}},
    {.name = "space", .bytes = " ", .keys = {{' ', 0x39}}},
    {.name = "enter", .bytes = "\r", .keys = {{13, 0x1C}}},
    {.name = "tab", .bytes = "\t", .keys = {{9, 0x0F}}},
    {.name = "del is backspace", .bytes = "\x7f", .keys = {{8, 0x0E}}},
    {.name = "bs is backspace", .bytes = "\x08", .keys = {{8, 0x0E}}},
    {.name = "ctrl+c ctrl+z ctrl+s",
     .bytes = "\x03\x1a\x13",
     .keys = {{3, 0x2E}, {26, 0x2C}, {19, 0x1F}}},
    {.name = "ctrl+a and ctrl+j", .bytes = "\x01\n", .keys = {{1, 0x1E}, {10, 0x24}}},
    {.name = "ctrl+@", .bytes = std::string(1, '\0'), .keys = {{0, 0x03}}},
    {.name = "ctrl+backslash ] ^ _",
     .bytes = "\x1c\x1d\x1e\x1f",
     .keys = {{0x1C, 0x2B}, {0x1D, 0x1B}, {0x1E, 0x07}, {0x1F, 0x0C}}},
    // UTF-8 text goes through the code page; scan code 0.
    {.name = "latin letters", .bytes = "\xc3\xa9\xc3\x87", .keys = {{0x82, 0}, {0x80, 0}}},
    {.name = "box drawing", .bytes = "\xe2\x95\x90\xe2\x96\x88", .keys = {{0xCD, 0}, {0xDB, 0}}},
    {.name = "alternative glyph", .bytes = "\xce\xb2", .keys = {{0xE1, 0}}},
    {.name = "house glyph", .bytes = "\xe2\x8c\x82", .keys = {{0x7F, 0}}},
    {.name = "no code: dropped", .bytes = "a\xe2\x82\xacz", .keys = {{'a', 0x1E}, {'z', 0x2C}}},
    {.name = "emoji: dropped", .bytes = "\xf0\x9f\x98\x80x", .keys = {{'x', 0x2D}}},
    {.name = "glyphs of control codes are dropped",
     .bytes = "\xe2\x99\xaa\xe2\x86\x90\xe2\x97\x98",
     .keys = {}},
    {.name = "c1 controls are dropped",
     .bytes = "\xc2\x9b"
              "A",
     .keys = {{'A', 0x1E}}},
};

// The letter behind a broken sequence shows where the drop ends. A control byte ends an unfinished
// sequence and is then decoded itself, so ESC [ 1 and byte 3 give Ctrl+C. The runaway case has 2 +
// 40 + 2 = 44 bytes and expects 12 keys: 32 bytes go, and the last ten digits, '~' and 's' are
// read as typed. Some literals are split in two because a hex escape would take a following a to f
// as one more digit.
const std::vector<KeyCase> broken_cases = {
    {.name = "invalid lead byte",
     .bytes = "\xff"
              "a",
     .keys = {{'a', 0x1E}}},
    {.name = "lone continuation",
     .bytes = "\x80\xbf"
              "b",
     .keys = {{'b', 0x30}}},
    {.name = "cut utf-8 then ascii",
     .bytes = "\xe2\x95"
              "c",
     .keys = {{'c', 0x2E}}},
    {.name = "overlong",
     .bytes = "\xc0\xaf"
              "d",
     .keys = {{'d', 0x20}}},
    {.name = "surrogate",
     .bytes = "\xed\xa0\x80"
              "e",
     .keys = {{'e', 0x12}}},
    {.name = "cut utf-8 at the end", .bytes = "f\xe2\x95", .keys = {{'f', 0x21}}},
    {.name = "unknown csi final", .bytes = "\x1b[5xg", .keys = {{'g', 0x22}}},
    {.name = "unknown tilde number", .bytes = "\x1b[99~h", .keys = {{'h', 0x23}}},
    {.name = "mouse report", .bytes = "\x1b[<0;10;5Mi", .keys = {{'i', 0x17}}},
    {.name = "focus report", .bytes = "\x1b[I\x1b[Oj", .keys = {{'j', 0x24}}},
    {.name = "device report", .bytes = "\x1b[?1;2ck", .keys = {{'k', 0x25}}},
    {.name = "sub-parameters", .bytes = "\x1b[97:65uL", .keys = {{'L', 0x26}}},
    {.name = "intermediate byte", .bytes = "\x1b[1 qm", .keys = {{'m', 0x32}}},
    {.name = "control byte inside csi", .bytes = "\x1b[1\x03", .keys = {{3, 0x2E}}},
    {.name = "csi cut at the end", .bytes = "n\x1b[1;", .keys = {{'n', 0x31}}},
    {.name = "ss3 broken by a control byte",
     .bytes = "\x1bO\ro",
     .keys = {{13, 0x1C}, {'o', 0x18}}},
    {.name = "unknown ss3 final", .bytes = "\x1bOzp", .keys = {{'p', 0x19}}},
    {.name = "linux console bad letter", .bytes = "\x1b[[Zq", .keys = {{'q', 0x10}}},
    {.name = "huge parameters", .bytes = "\x1b[99999999999999999999;5~r", .keys = {{'r', 0x13}}},
    {.name = "runaway csi is dropped",
     .bytes = "\x1b[" + std::string(40, '1') + "~s",
     .keys = {{'1', 0x02},
              {'1', 0x02},
              {'1', 0x02},
              {'1', 0x02},
              {'1', 0x02},
              {'1', 0x02},
              {'1', 0x02},
              {'1', 0x02},
              {'1', 0x02},
              {'1', 0x02},
              {'~', 0x29},
              {'s', 0x1F}}},
};

// The last rows keep text apart from control codes. U+009B is the one-character form of ESC [, so
// if it were obeyed the 'A' behind it would be Up. The note, left arrow and inverse bullet have
// codes 13, 27 and 8 in code page 437 and would pass for Enter, Esc and Backspace. The zero byte
// needs a counted string, since a plain literal would end there.
TEST(KeyDecoder, SingleBytesAndText) {
    check_cases(byte_cases);
}

// A sequence cut off at the end of the input is dropped too once nothing follows: 'n' and then ESC
// [ 1 ; expects the 'n' alone.
TEST(KeyDecoder, BrokenInputIsDroppedOrTakenAsItsKeys) {
    check_cases(broken_cases);
}

}  // namespace
}  // namespace ondrel::platform::terminal
