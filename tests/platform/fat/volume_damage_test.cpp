// Damaged volumes: allocation chains that loop, leave the volume, name cluster 0 or 1 or a
// free cluster; a directory chain that loops; a size beyond its chain. Each is a disk media
// error (27) at the operation that meets it, nothing is changed, and no byte outside the
// image is asked for.
#include <gtest/gtest.h>

#include "platform/fat/allocation_table.hpp"
#include "platform/fat/fat_volume.hpp"
#include "platform/fat/little_endian.hpp"
#include "platform/fat/memory_block_device.hpp"
#include "support/fat_images.hpp"

namespace ondrel::platform::fat {
namespace {

using testing::FatImage;

enum class Damage {
    loop,
    beyond_volume,
    cluster_one,
    first_cluster_zero_with_size,
    free_link,
    size_beyond_chain,
    directory_loop
};

struct DamageCase {
    Damage damage;
    const char* what;
    // A damaged chain cannot be freed, so a delete meets it too; a size beyond a sound chain
    // is met only by a read (a delete frees the chain as it is).
    bool chain = true;
};

// Five-cluster BIG.DAT and a directory SUB, then the damage done with the volume's own table.
std::unique_ptr<MemoryBlockDevice> damaged(const FatImage& image, Damage damage) {
    auto device = std::make_unique<MemoryBlockDevice>(image.bytes());
    std::string_view problem;
    auto volume = FatVolume::open(*device, problem);
    const LocatedEntry big = *volume->find(0, "BIG.DAT");
    const LocatedEntry sub = *volume->find(0, "SUB");
    AllocationTable table(*device, volume->layout());
    const std::uint32_t first = big.entry.first_cluster;
    const std::uint32_t last = first + 4;
    auto entry_bytes = [&](std::uint64_t at, std::uint32_t value, std::size_t size) {
        std::array<std::uint8_t, 4> bytes{};
        put_le32(bytes.data(), value);
        EXPECT_TRUE(device->write(big.offset + at, std::span(bytes).first(size)));
    };
    switch (damage) {
        case Damage::loop:
            EXPECT_TRUE(table.set(last, first + 1));
            break;
        case Damage::beyond_volume:
            EXPECT_TRUE(table.set(first + 2, volume->layout().cluster_count + 40));
            break;
        case Damage::cluster_one:
            EXPECT_TRUE(table.set(first + 1, 1));
            break;
        case Damage::first_cluster_zero_with_size:
            entry_bytes(26, 0, 2);
            break;
        case Damage::free_link:
            EXPECT_TRUE(table.set(first + 3, 0));
            break;
        case Damage::size_beyond_chain:
            entry_bytes(28, 6 * volume->layout().cluster_bytes(), 4);
            break;
        case Damage::directory_loop:
            EXPECT_TRUE(table.set(sub.entry.first_cluster, sub.entry.first_cluster));
            break;
    }
    return device;
}

TEST(VolumeDamage, IsAMediaErrorAtTheOperationThatMeetsIt) {
    const DamageCase cases[] = {
        {Damage::loop, "a chain that loops"},
        {Damage::beyond_volume, "a chain that leaves the volume"},
        {Damage::cluster_one, "a chain through cluster 1"},
        {Damage::first_cluster_zero_with_size, "a size with no chain", false},
        {Damage::free_link, "a chain through a free cluster"},
        {Damage::size_beyond_chain, "a size beyond its chain", false},
    };
    for (const char* options : {"-F 12", "-F 16", "-F 32 -s 1"}) {
        FatImage image(options, std::string(options) == "-F 32 -s 1" ? 40000 : 16384);
        std::uint32_t cluster_bytes = 0;
        {
            MemoryBlockDevice fresh(image.bytes());
            std::string_view problem;
            cluster_bytes = FatVolume::open(fresh, problem)->layout().cluster_bytes();
        }
        // Five clusters, laid out one after another on the fresh volume.
        image.put("BIG.DAT", std::string(5 * cluster_bytes, 'b'));
        image.make_directory("SUB");
        for (const DamageCase& c : cases) {
            SCOPED_TRACE(std::string(options) + ": " + c.what);
            auto device = damaged(image, c.damage);
            const std::vector<std::uint8_t> before = device->bytes();
            std::string_view problem;
            auto volume = FatVolume::open(*device, problem);
            ASSERT_NE(volume, nullptr);
            auto big = volume->find(0, "BIG.DAT");
            ASSERT_TRUE(big);
            EXPECT_EQ(volume->open_file(*big).error(), DosError::sector_not_found);
            if (c.chain) {
                EXPECT_EQ(volume->remove(*big).error(), DosError::sector_not_found);
            }
            EXPECT_EQ(device->bytes(), before);
            EXPECT_EQ(device->outside_accesses(), 0U);
        }
        SCOPED_TRACE(std::string(options) + ": a directory chain that loops");
        auto device = damaged(image, Damage::directory_loop);
        std::string_view problem;
        auto volume = FatVolume::open(*device, problem);
        const std::uint32_t sub = volume->find(0, "SUB")->entry.first_cluster;
        EXPECT_EQ(volume->find(sub, "X.TXT").error(), DosError::sector_not_found);
        EXPECT_EQ(
            volume->list(sub, [](const DirectoryEntry&, std::uint64_t) { return true; }).error(),
            DosError::sector_not_found);
        EXPECT_EQ(volume->create(sub, "X.TXT", 0x20, {}).error(), DosError::sector_not_found);
        EXPECT_EQ(device->outside_accesses(), 0U);
    }
}

}  // namespace
}  // namespace ondrel::platform::fat
