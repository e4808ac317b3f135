// user.DOSATTRIB values rewritten with another mask: each form stays the form it was, with
// every field but the mask kept, and its hex text (where it has one) following the mask.
#include "platform/host/files/dosattrib_value.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ondrel::platform {
namespace {

using namespace std::string_literals;

// Samba's level 5 blob: empty hex text, version 5, level 5, valid flags, mask, create time.
std::string level5(std::uint32_t flags, std::uint32_t mask) {
    std::string blob = "\0\0\5\0\5\0\0\0"s;
    for (std::uint32_t field : {flags, mask}) {
        for (int i = 0; i < 4; ++i) {
            blob.push_back(static_cast<char>((field >> (8 * i)) & 0xFF));
        }
    }
    return blob + "\x10\x32\x54\x76\x98\xBA\xDC\x0E"s;  // the create time, kept as it is
}

// A level 3 record after its header: valid flags, mask, then EA size, sizes and times.
const std::string level3_rest = "\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC"s;

TEST(DosattribValue, RewritingKeepsTheForm) {
    const struct {
        const char* label;
        std::string value;
        std::uint32_t mask;
        std::string rewritten;
    } cases[] = {
        {"text", "0x0", 0x20, "0x20"},
        {"text with its NUL", "0x2\0"s, 0x22, "0x22\0"s},
        {"upper-case text", "0X2", 0x22, "0x22"},
        {"level 5 blob", level5(0x11, 0x01), 0x21, level5(0x11, 0x21)},
        {"level 5 blob, high bits", level5(0x11, 0x2080), 0x20A0, level5(0x11, 0x20A0)},
        // The text grows from "0x0" to "0x20": the header moves to the next even offset and
        // the record to the next multiple of 4, and the record's mask follows the text.
        {"level 3 blob after its text", "0x0\0\3\0\3\0\1\0\0\0\0\0\0\0"s + level3_rest, 0x20,
         "0x20\0\0\3\0\3\0\0\0\1\0\0\0\x20\0\0\0"s + level3_rest},
        {"level 3 blob, text shrinks", "0x20\0\0\3\0\3\0\0\0\1\0\0\0\x20\0\0\0"s + level3_rest, 0x0,
         "0x0\0\3\0\3\0\1\0\0\0\0\0\0\0"s + level3_rest},
        // Level 1: the mask opens the record; there are no valid flags.
        {"level 1 blob", "0x1\0\1\0\1\0\1\0\0\0\x99\x88"s, 0x21,
         "0x21\0\0\1\0\1\0\0\0\x21\0\0\0\x99\x88"s},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        std::optional<std::string> rewritten = dosattrib_with_mask(test.value, test.mask);
        ASSERT_TRUE(rewritten);
        EXPECT_EQ(*rewritten, test.rewritten);
        EXPECT_EQ(parse_dosattrib(*rewritten), test.mask);
    }
}

TEST(DosattribValue, AFormThatCannotBeReadIsNotRewritten) {
    for (const std::string& value :
         {""s, "0x"s, "0xzz"s, "junk"s, level5(0x10, 0x01), "\0\0\6\0\6\0\0\0"s + level3_rest}) {
        SCOPED_TRACE(testing::PrintToString(value));
        EXPECT_FALSE(dosattrib_with_mask(value, 0x20));
    }
}

}  // namespace
}  // namespace ondrel::platform
