// Lower-casing: A-Z and the seven accented capitals with a small letter in code page 437; every
// other byte, the other capitals among them, unchanged.
#include "shell/lower_case.hpp"

#include <gtest/gtest.h>

namespace {

using ondrel::runtime::Text;
using ondrel::shell::lower_case;
using ondrel::shell::lower_case_code;

TEST(LowerCase, MapsOnlyItsCapitals) {
    struct Case {
        int code;
        int lower;
    };
    const Case accented[] = {
        {0x8E, 0x84}, {0x99, 0x94}, {0x9A, 0x81}, {0x90, 0x82},
        {0xA5, 0xA4}, {0x8F, 0x86}, {0x80, 0x87},
    };
    for (int code = 0; code < 256; ++code) {
        int expected = code >= 'A' && code <= 'Z' ? code + 0x20 : code;
        for (const Case& c : accented) {
            expected = c.code == code ? c.lower : expected;
        }
        SCOPED_TRACE(code);
        EXPECT_EQ(lower_case_code(static_cast<std::uint8_t>(code)), expected);
    }
}

TEST(LowerCase, KeepsTheLengthAndEveryOtherByte) {
    const Text line = Text("DIR C:\\") + "\x8E\x99\x92" + Text("\0@[`{", 5);
    const Text expected = Text("dir c:\\") + "\x84\x94\x92" + Text("\0@[`{", 5);
    EXPECT_EQ(lower_case(line), expected);
}

}  // namespace
