// Where the volume of an image is and what its layout says, checked against the figures
// fsck.fat reports for the same image: every size and width mkfs.fat makes, a partitioned
// disk, a floppy whose boot sector lost its parameter block, and files that are no volume.
#include "platform/fat/volume_location.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "platform/fat/fat_volume.hpp"
#include "platform/fat/memory_block_device.hpp"
#include "support/fat_images.hpp"

namespace ondrel::platform::fat {
namespace {

using testing::FatImage;
using testing::run_command;

// "used/total clusters" from fsck.fat's summary line.
std::pair<std::uint32_t, std::uint32_t> fsck_clusters(const FatImage& image,
                                                      const std::string& path) {
    // With -n fsck.fat only reports and changes nothing, so the image can still be compared
    // afterwards. The result stays in a local because match holds iterators into done.text until
    // both numbers are converted.
    const auto done = run_command("fsck.fat -n '" + path + "'");
    std::smatch match;
    const std::regex summary(R"(([0-9]+)/([0-9]+) clusters)");
    // A failed expectation does not end the function: the report is printed, then std::stoul gets
    // an empty string and throws std::invalid_argument, which ends the test.
    EXPECT_TRUE(std::regex_search(done.text, match, summary)) << done.text;
    (void)image;
    return {static_cast<std::uint32_t>(std::stoul(match[1])),
            static_cast<std::uint32_t>(std::stoul(match[2]))};
}

// One image to make: the options and size handed to FatImage, and the width the opened volume must
// then report.
struct LayoutCase {
    const char* options;
    std::uint64_t kilobytes;
    FatWidth width;
};

TEST(VolumeLocation, ReadsEveryLayoutAsFsckDoes) {
    // The widths follow from cluster counts. FAT32 needs at least 65525 clusters: 40000 KB in
    // 512-byte clusters is about 80000 before the tables are taken off, and 300000 KB in 4096-byte
    // clusters is about 75000. The -S cases bring in sectors larger than 512 bytes.
    const LayoutCase cases[] = {
        {"", 160, FatWidth::fat12},
        {"", 180, FatWidth::fat12},
        {"", 320, FatWidth::fat12},
        {"", 360, FatWidth::fat12},
        {"", 720, FatWidth::fat12},
        {"", 1200, FatWidth::fat12},
        {"", 1440, FatWidth::fat12},
        {"", 1680, FatWidth::fat12},
        {"", 2880, FatWidth::fat12},
        {"", 8192, FatWidth::fat12},
        {"-F 16", 16384, FatWidth::fat16},
        {"-F 16 -S 2048", 65536, FatWidth::fat16},
        {"-F 32 -s 1", 40000, FatWidth::fat32},
        {"-F 32 -S 4096 -s 1", 300000, FatWidth::fat32},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + std::to_string(c.kilobytes));
        FatImage image(c.options, c.kilobytes);
        // With a file on the volume some clusters are in use, so a free count that merely repeats
        // the total would not pass below.
        image.put("A.TXT", "some text");
        MemoryBlockDevice device(image.bytes());
        std::string_view problem;
        auto volume = FatVolume::open(device, problem);
        ASSERT_NE(volume, nullptr) << problem;
        EXPECT_EQ(volume->layout().width, c.width);
        const auto [used, total] = fsck_clusters(image, image.path());
        EXPECT_EQ(volume->layout().cluster_count, total);
        EXPECT_EQ(*volume->free_clusters(), total - used);
        EXPECT_EQ(device.outside_accesses(), 0U);
    }
}

TEST(VolumeLocation, TakesTheFirstFatPartitionOfADisk) {
    for (std::uint8_t type : {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E}) {
        SCOPED_TRACE(int{type});
        // Types 0x0B and 0x0C get a FAT32 volume, large enough to have that width's cluster count;
        // the other types get a small volume with the default options.
        FatImage image(type == 0x0B || type == 0x0C ? "-F 32 -s 1" : "",
                       type == 0x0B || type == 0x0C ? 40000 : 2048);
        image.put("INSIDE.TXT", "in the partition");
        image.partition(type);
        MemoryBlockDevice device(image.bytes());
        LocationReading reading = locate_volume(device);
        ASSERT_TRUE(reading.location) << reading.problem;
        // The start is in bytes: sector 2048 times 512 is 1048576.
        EXPECT_EQ(reading.location->start, 2048U * 512);
        EXPECT_EQ(image.get("INSIDE.TXT"), "in the partition");
    }
}

TEST(VolumeLocation, GivesAFloppyWithoutParameterBlockItsSizesLayout) {
    for (std::uint64_t kilobytes : {360, 720, 1440}) {
        FatImage image("", kilobytes);
        image.put("KEPT.TXT", "still here");
        std::vector<std::uint8_t> bytes = image.bytes();
        const std::vector<std::uint8_t> wiped(bytes.begin() + 11, bytes.begin() + 62);
        // Bytes 0 to 61 hold the jump, the name and both parts of the parameter block. What
        // follows, with the signature at 510, stays, so the layout has to come from elsewhere than
        // these fields.
        std::fill(bytes.begin(), bytes.begin() + 62, 0);
        MemoryBlockDevice device(bytes);
        std::string_view problem;
        auto volume = FatVolume::open(device, problem);
        ASSERT_NE(volume, nullptr) << problem;
        // Directory 0 is the root, where put left the file. Finding it needs the right root
        // position, and reading it the right data area.
        auto found = volume->find(0, "KEPT.TXT");
        ASSERT_TRUE(found);
        auto file = volume->open_file(*found);
        ASSERT_TRUE(file);
        std::string text(10, '\0');
        EXPECT_EQ(*volume->read(*file, 0, {reinterpret_cast<std::uint8_t*>(text.data()), 10}), 10U);
        EXPECT_EQ(text, "still here");
        // Sector 0 is left as it was.
        EXPECT_EQ(device.bytes()[11], 0);
    }
}

TEST(VolumeLocation, NamesWhyAFileIsNoVolume) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* problem;
    };
    std::vector<std::uint8_t> text(5000, 'x');
    std::vector<std::uint8_t> disk(4096, 0);
    // The signature makes this a partitioned disk. Entries start at 446 with the type in their
    // fifth byte, so the one filled entry names a type that is not FAT, and the answer is the same
    // as for plain text.
    disk[510] = 0x55;
    disk[511] = 0xAA;
    disk[446 + 4] = 0x83;  // a Linux partition only
    FatImage shortened("", 1440);
    std::vector<std::uint8_t> cut = shortened.bytes();
    // The boot sector is whole and still describes 1440 KB, while only 700 KB of bytes follow it.
    cut.resize(700 * 1024);
    const Case cases[] = {
        {{1, 2, 3}, "it is too small to hold a FAT volume"},
        {text, "sector 0 holds no FAT boot sector"},
        {disk, "sector 0 holds no FAT boot sector"},
        {cut, "the file is shorter than the volume its boot sector describes"},
    };
    for (const Case& c : cases) {
        MemoryBlockDevice device(c.bytes);
        LocationReading reading = locate_volume(device);
        EXPECT_FALSE(reading.location);
        EXPECT_EQ(reading.problem, c.problem);
    }
}

}  // namespace
}  // namespace ondrel::platform::fat
