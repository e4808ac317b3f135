// The line editor (keys, echo, erasing across rows, the 255-code limit) and the field rule.
#include "runtime/line_editor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_machine.hpp"

namespace {

using ondrel::platform::Key;
using ondrel::platform::Position;
using ondrel::platform::Video;
using ondrel::runtime::Console;
using ondrel::runtime::console_read_field;
using ondrel::runtime::take_field;
using ondrel::runtime::Text;
using ondrel::testing::screen_rows;
using ondrel::testing::ScriptedKeyboard;

// A key is its character code followed by its scan code. The arrows have character code 0, so only
// the scan code tells them apart.
constexpr Key backspace{8, 0x0E};
constexpr Key left_arrow{0, 0x4B};
constexpr Key right_arrow{0, 0x4D};
constexpr Key escape{27, 0x01};
constexpr Key enter{13, 0x1C};

// Records what the screen showed each time the console was about to wait for a key.
class RecordingVideo : public Video {
  public:
    RecordingVideo(int width, int height) : Video(width, height) {}
    // Keeps only the top row, which is enough for the short entry that is checked this way. The
    // text is copied at the moment of the call, because the grid goes on changing afterwards.
    void show_now() override { shown.push_back(screen_rows(grid())[0]); }
    std::vector<std::string> shown;
};

// The console is built from the video and the keyboard, so it has to be declared after them:
// members are constructed in the order of their declaration.
struct Entry {
    explicit Entry(int width = 80, int height = 25) : video(width, height), console(video, keys) {
        ondrel::runtime::console_start(console);
    }
    std::vector<std::string> rows() const { return screen_rows(video.grid()); }
    RecordingVideo video;
    ScriptedKeyboard keys;
    Console console;
};

TEST(FieldRule, TakesOneFieldFromTheTypedLine) {
    struct Case {
        const char* typed;
        const char* field;
    };
    // After the leading blanks a quote opens a field that runs to the next quote or the end of the
    // line, commas included. Without it the field ends at the first comma and keeps its trailing
    // blanks, as in "x  ". A quote further in is an ordinary character, so a"b,c gives a"b.
    const Case cases[] = {
        {.typed = "  dir c:\\work", .field = "dir c:\\work"},
        {.typed = "display a, b", .field = "display a"},
        {.typed = "fopen,r data", .field = "fopen"},
        {.typed = "\"a,b\" c", .field = "a,b"},
        {.typed = "\"fopen,r data\"", .field = "fopen,r data"},
        {.typed = "\"abc", .field = "abc"},
        {.typed = "abc, def", .field = "abc"},
        {.typed = "   x  ", .field = "x  "},
        {.typed = "\t\n x", .field = "x"},
        {.typed = "\r x", .field = "\r x"},  // only space, tab and line feed are leading blanks
        {.typed = "    ", .field = ""},
        {.typed = "", .field = ""},
        {.typed = ",abc", .field = ""},
        {.typed = "\"\"", .field = ""},
        {.typed = "a\"b,c", .field = "a\"b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(take_field(c.typed), c.field);
    }
}

TEST(LineEditor, KeysEditTheEntry) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::string shown;  // row 1 after the entry
        Text field;
    };
    const Key a{'a', 0x1E}, b{'b', 0x30}, c{'c', 0x2E};
    // Left arrow erases like backspace: two of them after "ab" leave nothing, and "c" becomes the
    // whole field. Escape drops the whole entry at once. Erasing an empty entry does nothing, so
    // the prompt survives. Right arrow puts in a zero byte that shows as a blank; the expected
    // text needs its length of 3, or it would stop at that byte.
    const Case cases[] = {
        {.name = "plain", .keys = {a, b, c}, .shown = ">abc", .field = "abc"},
        {.name = "backspace", .keys = {a, b, backspace, c}, .shown = ">ac", .field = "ac"},
        {.name = "left arrow",
         .keys = {a, b, left_arrow, left_arrow, c},
         .shown = ">c",
         .field = "c"},
        {.name = "escape", .keys = {a, b, escape, c}, .shown = ">c", .field = "c"},
        {.name = "erase on empty",
         .keys = {backspace, escape, left_arrow, a},
         .shown = ">a",
         .field = "a"},
        {.name = "right arrow types code 0",
         .keys = {a, right_arrow, b},
         .shown = ">a b",
         .field = Text("a\0b", 3)},
        {.name = "ctrl+c is a code", .keys = {{3, 0x2E}}, .shown = ">\x03", .field = "\x03"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Entry e;
        for (Key key : test.keys) {
            e.keys.press(key);
        }
        e.keys.press(enter);
        EXPECT_EQ(console_read_field(e.console, ">"), test.field);
        EXPECT_EQ(e.rows()[0], test.shown);
        // Enter ends the line on the screen too, leaving the cursor at the start of the next row.
        EXPECT_EQ(e.console.cursor(), (Position{2, 1}));
    }
}

TEST(LineEditor, KeepsAtMost255Codes) {
    Entry e;
    // 257 codes are typed: the "yz" beyond the limit is dropped and not echoed, and Enter is still
    // accepted.
    e.keys.type(std::string(255, 'x') + "yz");
    e.keys.press(enter);
    EXPECT_EQ(console_read_field(e.console, ""), std::string(255, 'x'));
    const auto rows = e.rows();
    EXPECT_EQ(rows[3], std::string(15, 'x'));  // 255 = 3 full rows and 15
    // The entry occupies rows 1 to 4, so the line end of Enter leads to row 5.
    EXPECT_EQ(e.console.cursor(), (Position{5, 1}));
}

TEST(LineEditor, BackspaceGoesBackAcrossAWrappedRow) {
    Entry e(10, 5);
    e.keys.type("123456789ab");  // ">" and 9 codes fill row 1; "ab" go to row 2
    // The three backspaces take away "b", "a" and "9". The last one steps from the start of row 2
    // back to column 10 of row 1, where the "Z" is then written, so 8 digits and "Z" remain.
    e.keys.press(backspace);
    e.keys.press(backspace);
    e.keys.press(backspace);
    e.keys.type("Z");
    e.keys.press(enter);
    EXPECT_EQ(console_read_field(e.console, ">"), "12345678Z");
    EXPECT_EQ(e.rows()[0], ">12345678Z");
    EXPECT_EQ(e.rows()[1], "");
}

TEST(LineEditor, BackspaceFromPendingScrollErasesTheLastCell) {
    Entry e(4, 4);
    // Two line ends bring the cursor to row 3, the bottom of the scrolling window on this screen
    // of 4 rows.
    ondrel::runtime::console_line_end(e.console);
    ondrel::runtime::console_line_end(e.console);
    e.keys.type("abcd");  // fills the bottom window row: pending scroll
    // With the scroll still pending, backspace has to clear the "d" in column 4 of the same row;
    // the "x" then fills that cell and makes the scroll pending again.
    e.keys.press(backspace);
    e.keys.type("x");
    e.keys.press(enter);
    EXPECT_EQ(console_read_field(e.console, ""), "abcx");
    // Enter scrolls for the pending row and once more for its line end.
    EXPECT_EQ(e.rows(), (std::vector<std::string>{"abcx", "", "", ""}));
}

TEST(LineEditor, ScreenIsShownBeforeEveryWaitWithTheCursorVisible) {
    Entry e;
    // Hidden beforehand so that the last check can tell that the read restores the earlier state
    // and does not just leave the cursor on.
    e.video.grid().set_cursor_visible(false);
    e.keys.type("ab");
    e.keys.press(enter);
    console_read_field(e.console, ">");
    // One picture for each key read: before "a", before "b" and before Enter. None is taken after
    // Enter, since the entry no longer waits.
    EXPECT_EQ(e.video.shown, (std::vector<std::string>{">", ">a", ">ab"}));
    EXPECT_FALSE(e.video.grid().cursor_visible());
}

TEST(LineEditor, EndOfInputEndsTheEntry) {
    Entry e;
    e.keys.type("ab");
    // The keys run out before an Enter, so the read throws and the "ab" typed so far is not
    // returned as a field.
    EXPECT_THROW(console_read_field(e.console, ">"), ondrel::runtime::InputEnded);
}

TEST(LineEditor, KeysTypedAheadReachTheNextEntries) {
    Entry e;
    e.keys.type_line("first");
    e.keys.type_line("second");
    // The first read stops at its own Enter and leaves the later keys in the keyboard for the
    // second.
    EXPECT_EQ(console_read_field(e.console, ""), "first");
    EXPECT_EQ(console_read_field(e.console, ""), "second");
}

}  // namespace
