/*
 * Copies each length from 0 to 16 between guard dots: length 3 at offset 1 of twenty dots must
 * give a dot, ABC and 16 dots.
 */
#include "platform/short_copy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ondrel::platform {
namespace {

TEST(ShortCopy, EveryLengthUpToSixteenCopiesThoseBytesAndNoOther) {
    const std::string from = "ABCDEFGHIJKLMNOPQ";
    for (std::size_t length = 0; length <= 16; ++length) {
        SCOPED_TRACE(length);
        std::string to(20, '.');
        copy_short(to.data() + 1, from.data(), length);
        EXPECT_EQ(to, "." + from.substr(0, length) + std::string(19 - length, '.'));
    }
}

}  // namespace
}  // namespace ondrel::platform
