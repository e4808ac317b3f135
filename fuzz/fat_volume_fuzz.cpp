// Fuzzes FAT volumes that are damaged: a sound volume of each width (FAT12, FAT16, FAT32) is
// built in memory with a few files and directories, the input then changes bytes of its
// parameter block, allocation table, directory entries and data, and runs commands against
// it through the DOS kernel (searches, opens and reads, creates and writes, deletes by name
// and by pattern, renames, directory changes, free space). Whatever the damage, no call
// crashes or hangs, none reads or writes a byte outside the image, and every failure is a
// DOS code the kernel may give.
//
// Input: byte 0 the volume (bits 0-1: width, bit 2: write-protected), byte 1 the number of
// changes (mod 48), then four bytes per change (region, offset high, offset low, value),
// then a byte pair per call (what, which name).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "platform/device_backend.hpp"
#include "platform/dos/dos_kernel.hpp"
#include "platform/fat/fat_drive.hpp"
#include "platform/fat/little_endian.hpp"
#include "platform/fat/memory_block_device.hpp"

namespace {

using ondrel::fuzzing::check;
using namespace ondrel::platform;
using namespace ondrel::platform::fat;

class NoDevices : public DeviceBackend {
  public:
    DosResult<std::uint16_t> device_write(DosDevice, std::span<const std::uint8_t> bytes) override {
        return static_cast<std::uint16_t>(bytes.size());
    }
    DosResult<std::uint16_t> device_read(DosDevice, std::span<std::uint8_t>) override {
        return static_cast<std::uint16_t>(0);
    }
    bool device_input_available(DosDevice) override { return false; }
};

struct Shape {
    std::uint32_t sectors;
    std::uint16_t root_entries;
    std::uint32_t sectors_per_fat;
    bool fat32;
};
// Small volumes of each width: FAT16 needs 4,085 clusters; FAT32 is told by its fields.
constexpr std::array<Shape, 3> shapes = {{
    {400, 32, 2, false},
    {4300, 64, 17, false},
    {1200, 0, 10, true},
}};

std::vector<std::uint8_t> empty_volume(const Shape& shape) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(shape.sectors) * 512, 0);
    std::uint8_t* b = bytes.data();
    b[0] = 0xEB;
    b[1] = 0x3C;
    b[2] = 0x90;
    put_le16(b + 11, 512);
    b[13] = 1;
    put_le16(b + 14, shape.fat32 ? 4 : 1);
    b[16] = 2;
    put_le16(b + 17, shape.root_entries);
    put_le16(b + 19, static_cast<std::uint16_t>(shape.sectors));
    b[21] = 0xF8;
    if (shape.fat32) {
        put_le32(b + 36, shape.sectors_per_fat);
        put_le32(b + 44, 2);
        put_le16(b + 48, 1);
        put_le32(b + 512, 0x41615252);
        put_le32(b + 512 + 484, 0x61417272);
        put_le32(b + 512 + 488, 0xFFFFFFFF);
    } else {
        put_le16(b + 22, static_cast<std::uint16_t>(shape.sectors_per_fat));
    }
    b[510] = 0x55;
    b[511] = 0xAA;
    const std::uint32_t reserved = shape.fat32 ? 4 : 1;
    for (std::uint32_t copy = 0; copy < 2; ++copy) {
        std::uint8_t* fat = b + (reserved + copy * shape.sectors_per_fat) * 512;
        fat[0] = 0xF8;
        fat[1] = 0xFF;
        fat[2] = 0xFF;
        if (shape.fat32) {
            put_le32(fat, 0x0FFFFFF8);
            put_le32(fat + 4, 0x0FFFFFFF);
            put_le32(fat + 8, 0x0FFFFFFF);  // the root directory's cluster
        } else if (shape.sectors > 4000) {
            fat[3] = 0xFF;
        }
    }
    return bytes;
}

// The sound volume: a few files of a few clusters, a directory with files of its own.
std::vector<std::uint8_t> sound_volume(const Shape& shape) {
    MemoryBlockDevice device(empty_volume(shape));
    std::string_view problem;
    std::unique_ptr<FatVolume> volume = FatVolume::open(device, problem);
    check(volume != nullptr);
    const std::string text(3000, 't');
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size());
    auto put = [&](std::uint32_t directory, const char* name, std::size_t size) {
        auto made = volume->create(directory, name, DosAttribute::archive, {});
        check(made.ok());
        auto file = volume->open_file(*made);
        check(file.ok());
        check(volume->write(*file, 0, bytes.first(size), {}).ok());
        check(volume->close(*file).ok());
    };
    put(0, "A.TXT", 10);
    put(0, "B.TXT", 1500);
    put(0, "C.DAT", 3000);
    auto sub = volume->make_directory(0, "SUB", {});
    check(sub.ok());
    put(sub->entry.first_cluster, "D.TXT", 700);
    put(sub->entry.first_cluster, "E.TXT", 0);
    return device.bytes();
}

const std::vector<std::uint8_t>& base(std::size_t width) {
    static const std::array<std::vector<std::uint8_t>, 3> volumes = {
        sound_volume(shapes[0]), sound_volume(shapes[1]), sound_volume(shapes[2])};
    return volumes[width];
}

void change(std::vector<std::uint8_t>& image, const Shape& shape, const std::uint8_t* at) {
    const std::uint32_t reserved = shape.fat32 ? 4 : 1;
    const std::size_t fat = reserved * 512;
    const std::size_t root = (reserved + 2 * shape.sectors_per_fat) * 512;
    const std::size_t offset = static_cast<std::size_t>(at[1]) << 8 | at[2];
    std::size_t place = 0;
    switch (at[0] % 4) {
        case 0:  // the parameter block and the rest of the reserved sectors
            place = offset % fat;
            break;
        case 1:  // the allocation tables
            place = fat + offset % (root - fat);
            break;
        case 2:  // the root directory and the first directory clusters
            place = root + offset % 4096;
            break;
        default:  // anywhere in the data
            place = root + offset * 7 % (image.size() - root);
            break;
    }
    image[place % image.size()] = at[3];
}

const std::array<const char*, 10> paths = {"A.TXT",      "B.TXT",   "C.DAT",   "SUB\\D.TXT",
                                           "SUB\\E.TXT", "SUB",     "NEW.TXT", "SUB\\NEW.TXT",
                                           "*.*",        "SUB\\*.*"};

// Every failure is a DOS code the kernel's calls answer with, never "none".
void check_failure(DosError error) {
    check(error != DosError::none);
}

void read_all(DosFileSystem& dos, const std::string& path) {
    auto handle = dos.open(path, AccessMode::read_only);
    if (!handle) {
        check_failure(handle.error());
        return;
    }
    std::array<std::uint8_t, 4096> buffer{};
    // A file holds at most the volume: a read that goes on past it would be a loop.
    for (int reads = 0; reads < 1000; ++reads) {
        auto got = dos.read(*handle, buffer);
        if (!got || *got == 0) {
            break;
        }
        check(reads < 999);
    }
    dos.close(*handle);
}

void run_call(DosFileSystem& dos, std::uint8_t what, std::uint8_t which) {
    const std::string path = paths[which % paths.size()];
    const std::string other = paths[(which / 16) % paths.size()];
    switch (what % 10) {
        case 0: {
            FindState search;
            auto entry = dos.find_first(
                path, DosAttribute::hidden | DosAttribute::system | DosAttribute::directory,
                search);
            for (int found = 0; entry && found < 70000; ++found) {
                entry = dos.find_next(search);
            }
            break;
        }
        case 1:
            read_all(dos, path);
            break;
        case 2: {
            auto handle = dos.create(path, DosAttribute(DosAttribute::archive));
            if (!handle) {
                check_failure(handle.error());
                break;
            }
            const std::string text(static_cast<std::size_t>(which) * 37, 'w');
            dos.write(*handle, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
            dos.close(*handle);
            break;
        }
        case 3: {
            auto handle = dos.open(path, AccessMode::read_write);
            if (handle) {
                dos.seek(*handle, which * 100, SeekOrigin::start);
                dos.truncate(*handle);
                dos.close(*handle);
            }
            break;
        }
        case 4:
            dos.remove(path);
            break;
        case 5:
            dos.remove_matching(path);
            break;
        case 6:
            dos.rename(path, other);
            break;
        case 7:
            dos.change_directory(which % 2 == 0 ? "SUB" : "\\");
            break;
        case 8:
            dos.free_space(0);
            break;
        default:
            dos.get_attribute(path);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t width = (data[0] & 3) % 3;
    std::vector<std::uint8_t> image = base(width);
    const std::size_t changes = data[1] % 48;
    std::size_t at = 2;
    for (std::size_t i = 0; i < changes && at + 3 < size; ++i, at += 4) {
        change(image, shapes[width], data + at);
    }
    auto owned = std::make_unique<MemoryBlockDevice>(std::move(image), (data[0] & 4) == 0);
    MemoryBlockDevice& device = *owned;
    std::string_view problem;
    std::unique_ptr<FatVolume> volume = FatVolume::open(device, problem);
    if (volume == nullptr) {
        check(!problem.empty());
        check(device.outside_accesses() == 0);
        return 0;
    }
    {
        NoDevices devices;
        dos::Drives drives;
        drives.emplace('C', std::make_unique<FatDrive>(
                                std::move(owned), std::move(volume), [] { return FatStamp{}; }, 1));
        dos::DosKernel dos(std::move(drives), devices, [] { return dos::DosStamp{}; });
        for (std::size_t call = at; call + 1 < size && call < at + 64; call += 2) {
            run_call(dos, data[call], data[call + 1]);
            check(device.outside_accesses() == 0);
        }
    }
    return 0;
}
