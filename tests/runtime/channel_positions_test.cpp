// Reading a disk file near the end of the 32-bit signed positions: the refill that would start
// at 2^31 or later is refused with error 75 instead of seeking to a wrapped position (which
// would read the start of the file again). The record's offset stands for the bytes a long
// read has already consumed; reading 2 GiB block by block would take the test minutes.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "runtime/channels.hpp"
#include "support/channel_machine.hpp"

namespace ondrel::runtime {
namespace {

using testing::ChannelMachine;
using testing::error_number;

TEST(ChannelPositions, RefillPastTheSignedRangeIsRefused) {
    constexpr std::uint64_t two_31 = 1ULL << 31;
    struct Case {
        std::uint64_t file_size;
        std::uint32_t consumed;  // the offset of the used-up buffer
        bool refills;            // one more block is read before the refusal
    };
    const Case cases[] = {
        {.file_size = 3'000'000'000ULL, .consumed = two_31 - 256, .refills = true},
        {.file_size = 3'000'000'000ULL, .consumed = two_31 - 128, .refills = false},
        {.file_size = two_31, .consumed = two_31 - 128, .refills = false},
        {.file_size = 5ULL << 30, .consumed = 0xFFFFFF80U, .refills = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.consumed);
        ChannelMachine m;
        m.drive.write_file("BIG.DAT", "start\r\n");
        std::filesystem::resize_file(m.drive.path() / "BIG.DAT", c.file_size);
        open_channel(m.channels(), "big.dat", 1, ChannelMode::Read);
        ChannelRecord& record = *m.channels().first();
        EXPECT_EQ(read_line(m.channels(), 1), "start");
        record.buffer_offset = c.consumed;
        record.index = record.valid;
        if (c.refills) {
            // The zero bytes of the sparse middle: a block of them, then the next refill.
            EXPECT_EQ(channel_at_end(m.channels(), 1), 0);
            EXPECT_EQ(record.buffer_offset, c.consumed + 128);
            EXPECT_EQ(record.valid, 128);
            record.index = record.valid;
        }
        EXPECT_EQ(error_number([&] { channel_at_end(m.channels(), 1); }), 75);
        EXPECT_EQ(error_number([&] { read_line(m.channels(), 1); }), 75);
    }
}

TEST(ChannelPositions, LengthThatDoesNotFitLeavesThePosition) {
    ChannelMachine m;
    m.drive.write_file("BIG.DAT", "ab\r\ncd\r\n");
    std::filesystem::resize_file(m.drive.path() / "BIG.DAT", 3'000'000'000ULL);
    open_channel(m.channels(), "big.dat", 1, ChannelMode::Read);
    EXPECT_EQ(read_line(m.channels(), 1), "ab");
    EXPECT_EQ(error_number([&] { channel_length(m.channels(), 1); }), 75);
    // Reading goes on where it was.
    EXPECT_EQ(read_line(m.channels(), 1), "cd");
}

}  // namespace
}  // namespace ondrel::runtime
