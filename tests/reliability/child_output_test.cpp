// What a child prints cannot harm the shell. Three faults of libvterm up to 0.1.4, found by
// fuzzing the child's output: control sequences with more arguments than the emulator keeps
// are cut to the arguments it keeps, in one write or split across writes; a REP (repeat the
// last character) on a screen where nothing was drawn yet ends instead of looping for ever;
// and a C1 control written in UTF-8 no longer moves the cursor left (off the screen at the
// first column). The rest of the output goes on as usual.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/host/processes/child_console.hpp"
#include "platform/video.hpp"
#include "support/test_machine.hpp"

namespace ondrel::platform {
namespace {

std::string separators(int count, const std::string& each = ";") {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += each;
    }
    return text;
}

TEST(ChildOutput, SequencesWithTooManyArgumentsAreCutNotObeyedPastTheLimit) {
    struct Case {
        const char* name;
        std::string output;
        Position cursor;  // where the cursor ends
        std::string row;  // the row the text lands on
    };
    const Case cases[] = {
        {.name = "hundreds of empty arguments: home",
         .output = "\x1b[" + separators(300) + "Hhome",
         .cursor = {1, 5},
         .row = "home"},
        {.name = "the first arguments still count",
         .output = "\x1b[5;10" + separators(40, ";7") + "Hat",
         .cursor = {5, 12},
         .row = "         at"},
        {.name = "sub-parameters count as arguments",
         .output = "\x1b[" + separators(100, "38:5:1:") + "mcolour",
         .cursor = {1, 7},
         .row = "colour"},
        {.name = "a later sequence starts afresh",
         .output = "\x1b[" + separators(20) + "m\x1b[3;4Hx",
         .cursor = {3, 5},
         .row = "   x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t split : {std::size_t{0}, std::size_t{7}, std::size_t{1}}) {
            SCOPED_TRACE(split);
            Video video(80, 25);
            {
                ChildConsole child(video.grid());
                if (split == 0) {
                    child.write(c.output);
                } else {
                    for (std::size_t at = 0; at < c.output.size(); at += split) {
                        child.write(c.output.substr(at, split));
                    }
                }
                EXPECT_EQ(video.grid().cursor(), c.cursor);
                child.finish();
            }
            const auto rows = testing::screen_rows(video.grid());
            EXPECT_EQ(rows[static_cast<std::size_t>(c.cursor.row - 1)], c.row);
        }
    }
}

// True when the work ends within the time; a work that never ends is left running in the
// background and the test fails instead of hanging.
bool ends_within(std::function<void()> work, std::chrono::seconds limit) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    std::thread([work = std::move(work), done] {
        work();
        done->set_value();
    }).detach();
    return ended.wait_for(limit) == std::future_status::ready;
}

TEST(ChildOutput, RepeatBeforeAnyCharacterEnds) {
    struct Case {
        const char* name;
        std::string before = {};  // on the shell's screen when the child starts
        std::string output;
        Position cursor;
        std::string row = {};
    };
    // Nothing drawn: nothing is repeated, and the output goes on.
    const Case cases[] = {
        {.name = "blank screen, no count", .before = "", .output = "\x1b[b", .cursor = {1, 1}},
        {.name = "blank screen, a count",
         .before = "",
         .output = "\x1b[5b!",
         .cursor = {1, 2},
         .row = "!"},
        {.name = "after a tab", .before = "", .output = "\t\x1b[b", .cursor = {1, 9}},
        {.name = "after a lone combining mark",
         .before = "",
         .output = "\xcc\x81\x1b[3b",
         .cursor = {1, 1}},
        {.name = "after a move and a zero-width character",
         .before = "ab",
         .output = "\x1b[1;2H\xe2\x80\x8b\x1b[3b",
         .cursor = {1, 2},
         .row = "ab"},
        {.name = "the child's own character is repeated",
         .before = "",
         .output = "x\x1b[3by",
         .cursor = {1, 6},
         .row = "xxxxy"},
        {.name = "repeating stops at the end of the row",
         .before = "",
         .output = "\x1b[1;78Hx\x1b[200b",
         .cursor = {1, 80},
         .row = std::string(77, ' ') + "xxx"},
        {.name = "a repeat behind bytes an escape ignores",
         .before = "",
         .output = "\x1b\xfe\x7f\x1b[4b\x1b \x1b[b\x1b(\x80[2b",
         .cursor = {1, 1}},
        {.name = "a repeat cutting a sequence short",
         .before = "",
         .output = "4\x1b[\x1b[b" + separators(30) + "x",
         .cursor = {1, 34},
         .row = "44" + separators(30) + "x"},
        {.name = "a repeat cutting an escape short",
         .before = "",
         .output = "4\x1b\x1b[b[" + separators(30) + "x",
         .cursor = {1, 35},
         .row = "44[" + separators(30) + "x"},
        {.name = "a private sequence ending in b is no repeat",
         .before = "",
         .output = "x\x1b[?5bz",
         .cursor = {1, 3},
         .row = "xz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto video = std::make_shared<Video>(80, 25);
        for (std::size_t i = 0; i < c.before.size(); ++i) {
            video->grid().at(1, static_cast<int>(i) + 1).code =
                static_cast<std::uint8_t>(c.before[i]);
        }
        auto seen = std::make_shared<Position>();
        ASSERT_TRUE(ends_within(
            [video, seen, output = c.output] {
                ChildConsole child(video->grid());
                child.write(output);
                *seen = video->grid().cursor();
                child.finish();
            },
            std::chrono::seconds(10)))
            << "the child's output never ended";
        EXPECT_EQ(*seen, c.cursor);
        EXPECT_EQ(testing::screen_rows(video->grid())[0], c.row);
    }
}

TEST(ChildOutput, C1ControlsInUtf8NeverMoveTheCursorBack) {
    struct Case {
        const char* name;
        std::string output;
        Position cursor;
        std::string row;
    };
    const Case cases[] = {
        {.name = "inside a row", .output = "ab\xc2\x9d\xc2\x9dZ", .cursor = {1, 4}, .row = "abZ"},
        {.name = "at the first column", .output = "\xc2\x9dZ", .cursor = {1, 2}, .row = "Z"},
        {.name = "split across writes and a line end",
         .output = "\r\n\xc2\n\x9d\xc2\x85Z",
         .cursor = {3, 4},
         .row = ""},
        {.name = "continuation bytes after a dropped one",
         .output = "ab\xc2\x82\x95\x9dZ",
         .cursor = {1, 4},
         .row = "abZ"},
        {.name = "after a sequence cut short by a byte above 7Fh",
         .output = "ab\xc2\x1b[\xc2\x82\x95Z",
         .cursor = {1, 7},
         .row = "ab???Z"},
        {.name = "a C2 still waiting after text and a line end",
         .output = "\xc2" "d\r\x80\x1b[X",
         .cursor = {1, 2},
         .row = "?"},
        {.name = "a C2 still waiting after a byte that begins nothing",
         .output = "\xc2\xff\r\x80\x1b[X",
         .cursor = {1, 2},
         .row = "?"},
        {.name = "a character a run of text only goes on with",
         .output = std::string("\xc2\x00@\xee\r\x80\x1b[X", 9),
         .cursor = {1, 2},
         .row = "? ?"},
        {.name = "a C1 control after a string cancelled by SUB",
         .output = "\x1b]\x1a\xc2\x80Z",
         .cursor = {1, 2},
         .row = "Z"},
        {.name = "a character above U+009F is drawn",
         .output = "\xc2\xa3",
         .cursor = {1, 2},
         .row = "\x9c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Video video(80, 25);
        {
            ChildConsole child(video.grid());
            for (char byte : c.output) {
                child.write(std::string(1, byte));
            }
            EXPECT_EQ(video.grid().cursor(), c.cursor);
            child.finish();
        }
        EXPECT_EQ(testing::screen_rows(video.grid())[0], c.row);
    }
}

}  // namespace
}  // namespace ondrel::platform
