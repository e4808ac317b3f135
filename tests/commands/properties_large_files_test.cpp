// "properties" of sparse files around the 32-bit edges: a length that fits a 32-bit signed
// number is shown whole (and then overflows the 16-bit store of the second report), one that
// does not is refused with error 75 at the length query, before any digit is written. The
// file itself is left as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/shell_harness.hpp"

namespace {

using ondrel::testing::banner_text;
using ondrel::testing::ShellHarness;

const std::string prompt = "07:05:09 03-09-2003>";

TEST(PropertiesOfLargeFiles, LengthsAroundThe32BitEdges) {
    constexpr std::uint64_t two_31 = 1ULL << 31;
    constexpr std::uint64_t two_32 = 1ULL << 32;
    struct Case {
        std::uint64_t size;
        std::string shown;  // the rows after the name line, up to the report
        int error;
    };
    const Case cases[] = {
        {.size = two_31 - 1,
         .shown = "File size:  2147483647 .\nFilename: big.dat\n\n",
         .error = 6},
        {.size = two_31, .shown = "File size:\n", .error = 75},
        {.size = 3'000'000'000ULL, .shown = "File size:\n", .error = 75},  // 3 GB
        {.size = two_32 - 1, .shown = "File size:\n", .error = 75},
        {.size = two_32, .shown = "File size:\n", .error = 75},
        {.size = two_32 + 1, .shown = "File size:\n", .error = 75},
        {.size = 5ULL << 30, .shown = "File size:\n", .error = 75},  // 5 GiB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ShellHarness harness;
        harness.drive.write_file("BIG.DAT", "");
        const std::filesystem::path path = harness.drive.path() / "BIG.DAT";
        std::filesystem::resize_file(path, c.size);  // sparse: no data blocks are written
        harness.type_lines({"properties big.dat", "display not reached"});
        EXPECT_EQ(harness.run(), 0);
        std::string screen = harness.screen();
        const std::string expected = banner_text() + prompt + "properties big.dat\n" +
                                     "Name of file: big.dat.\n" + c.shown + "Error " +
                                     std::to_string(c.error) + " at pgm-ctr: ";
        EXPECT_TRUE(screen.starts_with(expected)) << screen;
        EXPECT_EQ(screen.find('\n', expected.size()), std::string::npos) << screen;
        EXPECT_EQ(std::filesystem::file_size(path), c.size);
    }
}

}  // namespace
