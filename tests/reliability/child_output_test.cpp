// What a child prints cannot harm the shell: control sequences with more arguments than the
// terminal emulator keeps (a fault of libvterm up to 0.1.4, found by fuzzing the child's
// output) are cut to the arguments it keeps, in one write or split across writes, and the
// rest of the output goes on as usual.
#include <gtest/gtest.h>

#include <string>

#include "platform/child_console.hpp"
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

}  // namespace
}  // namespace ondrel::platform
