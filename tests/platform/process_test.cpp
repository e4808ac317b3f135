// The command tail of DOS exec: its length byte, its text cut to 127 characters and its
// carriage return.
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ondrel::platform::CommandTail;

TEST(CommandTail, HoldsLengthTextAndCarriageReturn) {
    struct Case {
        const char* name;
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {.name = "empty", .text = "", .bytes = std::string("\x00\r", 2)},
        {.name = "a command", .text = "/C dir", .bytes = "\x06/C dir\r"},
        {.name = "cut to 127",
         .text = std::string(200, 'a'),
         .bytes = "\x7f" + std::string(127, 'a') + "\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandTail tail(c.text);
        EXPECT_EQ(tail.bytes(), c.bytes);
        EXPECT_EQ(tail.text(), c.bytes.substr(1, c.bytes.size() - 2));
    }
}

}  // namespace
