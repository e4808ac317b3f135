// The volume's files and directories read and changed in memory, on images mkfs.fat made and
// mtools filled, of each width; after every change the image is checked by fsck.fat -n and
// read back by mtools byte for byte.
#include "platform/fat/fat_volume.hpp"

#include <gtest/gtest.h>

#include "platform/dos_types.hpp"
#include "platform/fat/memory_block_device.hpp"
#include "support/fat_images.hpp"

namespace ondrel::platform::fat {
namespace {

using testing::FatImage;

// Runs FatVolume over disk images held in memory and compares its results with what outside tools
// see. A Mounted owns the image, a memory device filled from it and the volume opened on that
// device. Changes made through the volume stay in the device until store() puts them back into the
// image, so calls such as image.check(), image.get() and image.listing() show them only after a
// store(). Directories are named by their first cluster, with 0 for the root. Most tests repeat
// the same steps for each entry of the width table.
struct Width {
    const char* options;
    std::uint64_t kilobytes;
};
// One sector per cluster gives the 40000 KB image nearly 80000 clusters of 512 bytes. FAT32 needs
// at least 65525, so larger clusters on this size would fall below its range.
constexpr Width widths[] = {{"-F 12", 1440}, {"-F 16", 16384}, {"-F 32 -s 1", 40000}};

// Steps through the alphabet by 7, which has no factor in common with 26, so the text repeats only
// after 26 bytes. As 512 is no multiple of 26, neighbouring sectors differ and a swapped one shows
// up. The seed shifts the text: size 3 with seed 1 gives "BIP".
std::string pattern_text(std::size_t size, int seed) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        text[i] = static_cast<char>('A' + (i * 7 + static_cast<std::size_t>(seed)) % 26);
    }
    return text;
}

// The span only borrows the string, so the string must outlive it. A temporary passed in lasts to
// the end of the full call, which is enough for the writes below.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// An image's volume in memory; store() writes it back for the tools to look at.
struct Mounted {
    FatImage image;
    std::unique_ptr<MemoryBlockDevice> device;
    // Declared after device because members are destroyed in reverse order: the volume goes before
    // the device it was opened on.
    std::unique_ptr<FatVolume> volume;

    // fill is a plain function pointer, so a lambda given here cannot capture anything. It works
    // on the image before the volume is opened.
    explicit Mounted(const Width& width, void (*fill)(const FatImage&) = nullptr)
        : image(width.options, width.kilobytes) {
        if (fill != nullptr) {
            fill(image);
        }
        // The opening is in a function of its own because ASSERT_NE returns from its function and
        // cannot be used in a constructor.
        reload();
    }
    void reload() {
        // The old volume still refers to the old device, so it must go before the next line
        // replaces that device.
        volume.reset();
        // Starts from the bytes in the image, so changes that were not stored are lost.
        device = std::make_unique<MemoryBlockDevice>(image.bytes());
        std::string_view problem;
        volume = FatVolume::open(*device, problem);
        ASSERT_NE(volume, nullptr) << problem;
    }
    void store() const { image.store(device->bytes()); }

    // Gives failures back as text, so a test can compare the result with the expected contents in
    // one check and sees the error number when they differ.
    std::string read_all(const std::string& name, std::uint32_t directory = 0) {
        auto found = volume->find(directory, name);
        if (!found) {
            return "<error " + std::to_string(static_cast<int>(found.error())) + ">";
        }
        auto file = volume->open_file(*found);
        if (!file) {
            return "<error " + std::to_string(static_cast<int>(file.error())) + ">";
        }
        // The size in the directory entry decides how much is read; a chain that yields less shows
        // up as a short read.
        std::string text(found->entry.size, '\0');
        std::uint32_t done = 0;
        while (done < text.size()) {
            // Odd pieces, so that reads cross cluster and run edges.
            const auto piece =
                std::min<std::uint32_t>(1000, static_cast<std::uint32_t>(text.size()) - done);
            auto got = volume->read(*file, done,
                                    {reinterpret_cast<std::uint8_t*>(text.data()) + done, piece});
            // A read of no bytes must end the loop too, since done would never advance.
            if (!got || *got == 0) {
                return "<short read>";
            }
            done += *got;
        }
        return text;
    }
    // Keeps the order in which list() reports the entries, because the tests compare it with the
    // order mtools prints.
    std::vector<std::string> names(std::uint32_t directory = 0) {
        std::vector<std::string> found;
        EXPECT_TRUE(volume->list(directory, [&](const DirectoryEntry& entry, std::uint64_t) {
            found.push_back(entry.name());
            return true;
        }));
        return found;
    }
    // Creates, fills and closes a file. A failed ASSERT leaves only this function, and the calling
    // test goes on.
    void write_file(const std::string& name, const std::string& text, std::uint32_t directory = 0) {
        auto made = volume->create(directory, name, DosAttribute::archive, {0x5E23, 0x7200});
        ASSERT_TRUE(made);
        auto file = volume->open_file(*made);
        ASSERT_TRUE(file);
        // Line-sized writes, as the shell writes a text file.
        for (std::size_t at = 0; at < text.size(); at += 77) {
            const auto piece =
                as_bytes(text).subspan(at, std::min<std::size_t>(77, text.size() - at));
            auto wrote =
                volume->write(*file, static_cast<std::uint32_t>(at), piece, {0x5E23, 0x7200});
            ASSERT_TRUE(wrote);
            ASSERT_EQ(*wrote, piece.size());
        }
        ASSERT_TRUE(volume->close(*file));
    }
};

TEST(FatVolume, ReadsWhatMtoolsWroteInDirectoryOrder) {
    for (const Width& width : widths) {
        SCOPED_TRACE(width.options);
        Mounted mounted(width, [](const FatImage& image) {
            image.put("EMPTY.TXT", "");
            image.put("a long name.txt", "long");
            image.put("BIG.DAT", pattern_text(70000, 1));
            image.make_directory("SUB");
            image.put("SUB/INNER.TXT", pattern_text(513, 2));
            image.put("HIDDEN.SYS", "h");
            image.set_attributes("+h +s", "HIDDEN.SYS");
        });
        EXPECT_EQ(mounted.names(), mounted.image.listing(""));
        EXPECT_EQ(mounted.read_all("BIG.DAT"), pattern_text(70000, 1));
        EXPECT_EQ(mounted.read_all("EMPTY.TXT"), "");
        // The alias drops the blanks of "a long name" and keeps six letters to make room for "~1".
        EXPECT_EQ(mounted.read_all("ALONGN~1.TXT"), "long");
        auto sub = mounted.volume->find(0, "SUB");
        ASSERT_TRUE(sub);
        EXPECT_EQ(sub->entry.attribute & DosAttribute::directory, DosAttribute::directory);
        // A subdirectory begins with its own "." and ".." entries, which the root does not have.
        EXPECT_EQ(mounted.names(sub->entry.first_cluster),
                  (std::vector<std::string>{".", "..", "INNER.TXT"}));
        EXPECT_EQ(mounted.read_all("INNER.TXT", sub->entry.first_cluster), pattern_text(513, 2));
        auto hidden = mounted.volume->find(0, "HIDDEN.SYS");
        ASSERT_TRUE(hidden);
        // The mask keeps the read-only, hidden and system bits, so this also proves read-only is
        // clear, while an archive bit does not matter.
        EXPECT_EQ(hidden->entry.attribute & 0x07, DosAttribute::hidden | DosAttribute::system);
        EXPECT_EQ(mounted.volume->find(0, "NONE.TXT").error(), DosError::file_not_found);
    }
}

TEST(FatVolume, WritesFilesThatFsckAndMtoolsAccept) {
    for (const Width& width : widths) {
        SCOPED_TRACE(width.options);
        Mounted mounted(width, [](const FatImage& image) { image.make_directory("SUB"); });
        const std::uint32_t sub = mounted.volume->find(0, "SUB")->entry.first_cluster;
        // Sizes on both sides of a 512-byte sector edge, one with no data at all, and one that
        // needs a long chain.
        const std::size_t sizes[] = {0, 1, 511, 512, 513, 4096, 100000};
        for (std::size_t size : sizes) {
            mounted.write_file("F" + std::to_string(size) + ".TXT", pattern_text(size, 3));
        }
        mounted.write_file("INNER.TXT", pattern_text(3000, 4), sub);
        mounted.store();
        EXPECT_EQ(mounted.image.check(), "");
        for (std::size_t size : sizes) {
            EXPECT_EQ(mounted.image.get("F" + std::to_string(size) + ".TXT"),
                      pattern_text(size, 3));
        }
        EXPECT_EQ(mounted.image.get("SUB/INNER.TXT"), pattern_text(3000, 4));
    }
}

TEST(FatVolume, ChangesKeepTheVolumeSound) {
    for (const Width& width : widths) {
        SCOPED_TRACE(width.options);
        Mounted mounted(width, [](const FatImage& image) {
            image.put("a long name.txt", pattern_text(5000, 5));
            image.put("another long one.txt", "second");
            image.put("SHORT.TXT", pattern_text(9000, 6));
            image.make_directory("SUB");
            image.make_directory("EMPTY");
        });
        FatVolume& volume = *mounted.volume;
        const std::uint32_t sub = volume.find(0, "SUB")->entry.first_cluster;
        // A delete takes the long name with it; a rename drops it; a move changes directory.
        ASSERT_TRUE(volume.remove(*volume.find(0, "ALONGN~1.TXT")));
        // The second argument is the target directory: 0 keeps the file in the root, while sub on
        // the next line makes the rename a move.
        ASSERT_TRUE(volume.rename(*volume.find(0, "ANOTHE~1.TXT"), 0, "PLAIN.TXT"));
        ASSERT_TRUE(volume.rename(*volume.find(0, "SHORT.TXT"), sub, "MOVED.TXT"));
        ASSERT_TRUE(volume.remove(*volume.find(0, "EMPTY")));
        // SUB is no longer empty, because MOVED.TXT has just gone into it; the move has to come
        // before this check. EMPTY could be removed although it held "." and "..".
        EXPECT_EQ(volume.remove(*volume.find(0, "SUB")).error(), DosError::access_denied);
        // Shortened, emptied and lengthened in place.
        mounted.write_file("CUT.TXT", pattern_text(20000, 7));
        auto cut = volume.open_file(*volume.find(0, "CUT.TXT"));
        ASSERT_TRUE(volume.truncate(*cut, 700, {}));
        ASSERT_TRUE(volume.close(*cut));
        mounted.write_file("GONE.TXT", pattern_text(20000, 8));
        auto gone = volume.open_file(*volume.find(0, "GONE.TXT"));
        ASSERT_TRUE(volume.truncate(*gone, 0, {}));
        ASSERT_TRUE(volume.close(*gone));
        auto grown = volume.open_file(*volume.find(0, "PLAIN.TXT"));
        // The file holds the 6 bytes "second", so a write at 5000 leaves a gap of 4994 bytes. They
        // must read as zeros even if the file grows into clusters that deleted data filled before.
        ASSERT_TRUE(volume.write(*grown, 5000, as_bytes("end"), {}));
        ASSERT_TRUE(volume.close(*grown));
        ASSERT_TRUE(volume.make_directory(sub, "DEEPER", {}));
        mounted.store();
        EXPECT_EQ(mounted.image.check(), "");
        // New entries take the first freed slots (the long names' among them).
        EXPECT_EQ(mounted.image.listing(""),
                  (std::vector<std::string>{"CUT.TXT", "GONE.TXT", "PLAIN.TXT", "SUB"}));
        EXPECT_EQ(mounted.names(), mounted.image.listing(""));
        EXPECT_EQ(mounted.image.get("SUB/MOVED.TXT"), pattern_text(9000, 6));
        // Cutting keeps the front of the file: the first 700 of the 20000 bytes.
        EXPECT_EQ(mounted.image.get("CUT.TXT"), pattern_text(700, 7));
        EXPECT_EQ(mounted.image.get("GONE.TXT"), "");
        EXPECT_EQ(mounted.image.get("PLAIN.TXT"), "second" + std::string(4994, '\0') + "end");
        EXPECT_EQ(mounted.image.listing("SUB/DEEPER"), (std::vector<std::string>{".", ".."}));
    }
}

TEST(FatVolume, FreeSpaceFollowsEveryChange) {
    for (const Width& width : widths) {
        SCOPED_TRACE(width.options);
        Mounted mounted(width);
        const std::uint32_t before = *mounted.volume->free_clusters();
        mounted.write_file("A.TXT", pattern_text(10000, 9));
        const std::uint32_t cluster = mounted.volume->layout().cluster_bytes();
        // Rounds up to whole clusters: with 512-byte clusters 10000 bytes take 20. The sum holds
        // only while the new entry fits in the root as it is, since on FAT32 a growing root would
        // take a cluster too.
        EXPECT_EQ(*mounted.volume->free_clusters(), before - (10000 + cluster - 1) / cluster);
        ASSERT_TRUE(mounted.volume->remove(*mounted.volume->find(0, "A.TXT")));
        EXPECT_EQ(*mounted.volume->free_clusters(), before);
        mounted.write_file("B.TXT", pattern_text(3000, 9));
        mounted.store();
        // fsck.fat compares FAT32's FSInfo count with the table: it finds nothing to say.
        EXPECT_EQ(mounted.image.check(), "");
        mounted.reload();
        // The reopened volume knows only what was stored, so its count must agree with the one
        // kept while writing.
        EXPECT_EQ(*mounted.volume->free_clusters(), before - (3000 + cluster - 1) / cluster);
    }
}

TEST(FatVolume, AFullRootRefusesACreate) {
    Mounted mounted({"-F 12", 360});  // 112 root entries
    for (int i = 0; i < 112; ++i) {
        // Empty files take a directory slot but no cluster, so the root fills while the data area
        // stays free.
        ASSERT_TRUE(mounted.volume->create(0, "F" + std::to_string(i), 0x20, {})) << i;
    }
    // A FAT12 root has a fixed size and cannot grow by a cluster as a subdirectory can.
    EXPECT_EQ(mounted.volume->create(0, "ONEMORE", 0x20, {}).error(), DosError::access_denied);
    mounted.store();
    EXPECT_EQ(mounted.image.check(), "");
}

TEST(FatVolume, AFullVolumeWritesShort) {
    Mounted mounted({"-F 12", 160});
    // Measured before the file is made. Its entry goes into the fixed root and uses none of this
    // space.
    const std::uint32_t room =
        *mounted.volume->free_clusters() * mounted.volume->layout().cluster_bytes();
    auto made = mounted.volume->create(0, "FILL.DAT", 0x20, {});
    auto file = mounted.volume->open_file(*made);
    const std::string text = pattern_text(room + 5000, 10);
    auto wrote = mounted.volume->write(*file, 0, as_bytes(text), {});
    // A full disk is no error for a write: the call succeeds and the count tells how much fitted,
    // down to 0 for the next byte.
    ASSERT_TRUE(wrote);
    EXPECT_EQ(*wrote, room);
    EXPECT_EQ(*mounted.volume->write(*file, room, as_bytes("x"), {}), 0U);
    ASSERT_TRUE(mounted.volume->close(*file));
    EXPECT_EQ(*mounted.volume->free_clusters(), 0U);
    mounted.store();
    EXPECT_EQ(mounted.image.check(), "");
    EXPECT_EQ(mounted.image.get("FILL.DAT"), text.substr(0, room));
}

TEST(FatVolume, AFileDeletedOrMovedWhileOpenIsNeverWrittenAgain) {
    for (const char* what : {"deleted", "moved", "renamed in place"}) {
        SCOPED_TRACE(what);
        Mounted mounted({"-F 12", 1440}, [](const FatImage& image) {
            image.put("OPEN.TXT", pattern_text(3000, 11));
            image.make_directory("SUB");
        });
        FatVolume& volume = *mounted.volume;
        // Opened before the entry is deleted or renamed below, so the handle still rests on the
        // old state.
        auto file = volume.open_file(*volume.find(0, "OPEN.TXT"));
        ASSERT_TRUE(file);
        const std::string how(what);
        if (how == "deleted") {
            ASSERT_TRUE(volume.remove(*volume.find(0, "OPEN.TXT")));
            // Its clusters go to a new file, which the stale handle must not reach.
            mounted.write_file("OTHER.TXT", pattern_text(3000, 12));
        } else if (how == "moved") {
            ASSERT_TRUE(volume.rename(*volume.find(0, "OPEN.TXT"),
                                      volume.find(0, "SUB")->entry.first_cluster, "MOVED.TXT"));
        } else {
            ASSERT_TRUE(volume.rename(*volume.find(0, "OPEN.TXT"), 0, "NEWNAME.TXT"));
        }
        // Begins at the end of the 3000 bytes, so a write let through would lengthen the file and
        // take new clusters.
        auto wrote = volume.write(*file, 3000, as_bytes(std::string(5000, 'x')), {});
        auto cut = volume.truncate(*file, 10, {});
        auto closed = volume.close(*file);
        // A rename within the directory leaves the handle usable. The write brings the file to
        // 8000 bytes and the cut takes it back to 10, so only the first 10 pattern bytes remain
        // under the new name.
        if (how == "renamed in place") {
            EXPECT_TRUE(wrote && cut && closed);
            mounted.store();
            EXPECT_EQ(mounted.image.get("NEWNAME.TXT"), pattern_text(10, 11));
        } else {
            EXPECT_EQ(wrote.error(), DosError::access_denied);
            EXPECT_EQ(cut.error(), DosError::access_denied);
            mounted.store();
        }
        EXPECT_EQ(mounted.image.check(), "");
        if (how == "deleted") {
            // The new file's contents show that neither the write nor the cut reached the reused
            // clusters.
            EXPECT_EQ(mounted.image.get("OTHER.TXT"), pattern_text(3000, 12));
            EXPECT_EQ(mounted.image.get("OPEN.TXT"), "<missing>");
        }
    }
}

TEST(FatVolume, AWriteProtectedVolumeIsReadOnly) {
    FatImage image("", 1440);
    image.put("A.TXT", "kept");
    // The second argument makes the device refuse writes; finding and opening a file must still
    // work on it.
    MemoryBlockDevice device(image.bytes(), false);
    std::string_view problem;
    auto volume = FatVolume::open(device, problem);
    ASSERT_NE(volume, nullptr);
    auto found = volume->find(0, "A.TXT");
    ASSERT_TRUE(found);
    auto file = volume->open_file(*found);
    EXPECT_EQ(volume->write(*file, 0, as_bytes("x"), {}).error(), DosError::write_protected);
    EXPECT_EQ(volume->truncate(*file, 0, {}).error(), DosError::write_protected);
    EXPECT_EQ(volume->create(0, "B.TXT", 0x20, {}).error(), DosError::write_protected);
    // The entry found earlier can be used again here, since each refused call leaves the directory
    // as it was.
    EXPECT_EQ(volume->remove(*found).error(), DosError::write_protected);
    EXPECT_EQ(volume->rename(*found, 0, "C.TXT").error(), DosError::write_protected);
    EXPECT_EQ(volume->make_directory(0, "D", {}).error(), DosError::write_protected);
    // No write may even reach the device: each change has to be refused before its first sector
    // goes out.
    EXPECT_EQ(device.writes(), 0U);
    EXPECT_EQ(device.bytes(), image.bytes());
}

}  // namespace
}  // namespace ondrel::platform::fat
