// The headless keyboard over a pipe, including the Enter forms split between two reads and
// the end of input, and the transcript form of a row.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/host/terminal/headless_keyboard.hpp"
#include "platform/host/terminal/transcript.hpp"

namespace ondrel::platform::terminal {
namespace {

// A pipe stands in for standard input: a test sends bytes at one end while the keyboard reads the
// other, and closing the writer early marks the end of input.
class Pipe {
  public:
    Pipe() { EXPECT_EQ(::pipe(ends_), 0); }
    ~Pipe() {
        close_writer();
        ::close(ends_[0]);
    }
    int reader() const { return ends_[0]; }
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(ends_[1], bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    void close_writer() {
        if (ends_[1] >= 0) {
            ::close(ends_[1]);
            // The -1 makes a second call do nothing. The destructor calls this again after a test
            // has closed the writer, and the old number might by then belong to another file.
            ends_[1] = -1;
        }
    }

  private:
    int ends_[2] = {-1, -1};
};

TEST(HeadlessKeyboard, KeysFromStandardInput) {
    Pipe input;
    Video video(80, 25);
    HeadlessKeyboard keyboard(input.reader(), video);
    // The writer is still open, so an empty pipe means "not yet", and the question must be
    // answered without waiting for a byte.
    EXPECT_FALSE(keyboard.key_available()) << "nothing typed yet";

    // A CR at the end of one read waits for the next: CR LF is one Enter.
    input.send("a\r");
    ASSERT_TRUE(keyboard.key_available());
    EXPECT_EQ(keyboard.read_key(), (Key{'a', 0x1E}));
    EXPECT_FALSE(keyboard.key_available()) << "the CR waits for the byte after it";
    // The LF completes the CR held from the last read, giving one Enter. The CR before "c" and the
    // LF after it are an Enter each. Byte 7Fh becomes Backspace, code 8, and the two bytes of é
    // become code 82h with scan code 0. The euro sign at the end gives no key.
    input.send("\nb\rc\n\x1b\x7f\t\xc3\xa9\xe2\x82\xac");
    const Key expected[] = {{13, 0x1C}, {'b', 0x30}, {13, 0x1C}, {'c', 0x2E}, {13, 0x1C},
                            {27, 0x01}, {8, 0x0E},   {9, 0x0F},  {0x82, 0}};
    for (Key key : expected) {
        EXPECT_EQ(keyboard.read_key(), key);
    }
    // A cut character at the very end of the input is dropped; then the input has ended.
    input.send("\r\xe2\x95");
    input.close_writer();
    EXPECT_EQ(keyboard.read_key(), (Key{13, 0x1C}));
    // The end is lasting: asking again gives the same answer.
    EXPECT_EQ(keyboard.read_key(), std::nullopt);
    EXPECT_EQ(keyboard.read_key(), std::nullopt);
}

TEST(HeadlessKeyboard, LastLineWithoutALineEndIsEndedByTheEndOfInput) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<Key> keys;
    };
    // A key other than Enter opens a line, and the end of input closes an open line with one added
    // Enter. "a\nbc" gives a, Enter, b, c and the added Enter. In "a\r" the waiting CR becomes the
    // Enter itself, so nothing is added.
    const Case cases[] = {
        {.name = "a last line gets its Enter",
         .input = "a\nbc",
         .keys = {{'a', 0x1E}, {13, 0x1C}, {'b', 0x30}, {'c', 0x2E}, {13, 0x1C}}},
        {.name = "a line end last adds nothing",
         .input = "a\r\n",
         .keys = {{'a', 0x1E}, {13, 0x1C}}},
        {.name = "a lone CR last adds nothing", .input = "a\r", .keys = {{'a', 0x1E}, {13, 0x1C}}},
        {.name = "a key that is not text opens the line too",
         .input = "\x1b",
         .keys = {{27, 0x01}, {13, 0x1C}}},
        {.name = "bytes that form no key open no line",
         .input = "\r\xe2\x95",
         .keys = {{13, 0x1C}}},
        {.name = "empty input", .input = "", .keys = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipe input;
        Video video(80, 25);
        HeadlessKeyboard keyboard(input.reader(), video);
        input.send(c.input);
        // The writer is closed before the first read, so a CR at the very end is not left waiting
        // for another byte.
        input.close_writer();
        for (Key key : c.keys) {
            EXPECT_TRUE(keyboard.key_available());
            EXPECT_EQ(keyboard.read_key(), key);
        }
        EXPECT_FALSE(keyboard.key_available());
        // key_available is also false when nothing has been typed yet; the empty answer of
        // read_key is what shows that the input has ended.
        EXPECT_EQ(keyboard.read_key(), std::nullopt);
    }
}

TEST(HeadlessTranscript, RowAsLine) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> codes;
        std::string line;
    };
    // Blanks and code 0 are dropped only at the end of the row; inside it code 0 becomes a blank.
    // Code FFh looks blank too but is written as U+00A0 and kept, even in last place.
    const Case cases[] = {
        {.name = "trailing blanks and code 0 removed",
         .codes = {'a', ' ', 'b', ' ', 0, ' '},
         .line = "a b"},
        {.name = "blank row", .codes = {' ', 0, ' '}, .line = ""},
        {.name = "glyphs in UTF-8, control codes as glyphs",
         .codes = {0x01, 0x0D, 0x0A, 0x1B, 0xC9, 0xFF},
         .line = "\u263A\u266A\u25D9\u2190\u2554\u00A0"},
        {.name = "code 0 inside the row is a blank", .codes = {'x', 0, 'y'}, .line = "x y"},
        {.name = "long printable runs",
         .codes = {' ', '!', 'A', 'z', '~', '0', '9', 'q', 'r', 's', 't'},
         .line = " !Az~09qrst"},
        // The codes next to printable ASCII, in each place of a run of four.
        {.name = "7Fh and 1Fh among printable codes",
         .codes = {0x7F, 'a', 'b', 'c', 'd', 0x1F, 'e', 'f', 'g', 'h', 0x80, 'i', 'j', 'k', 'l',
                   0xFF, 'm'},
         .line = "⌂abcd▼efghÇijkl m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The attribute has no part in the line.
        for (std::uint8_t attribute : {0x07, 0x00, 0xFF, 0x7F}) {
            std::vector<Cell> row;
            for (std::uint8_t code : c.codes) {
                row.push_back({code, attribute});
            }
            // The same line is expected under each attribute, so text whose colours hide it, as
            // attribute 00h does, still appears in the transcript.
            EXPECT_EQ(transcript_line(row), c.line);
        }
    }
}

}  // namespace
}  // namespace ondrel::platform::terminal
