// The FAT image kinds of drive for the kernel's tests: an image mkfs.fat made, of each width,
// as C: under the kernel. When a test is done the image must be sound: fsck.fat -n finds
// nothing on it, whatever the rules did.
#include <gtest/gtest.h>

#include "platform/dos/dos_kernel.hpp"
#include "platform/fat/fat_drive.hpp"
#include "platform/host/files/image_drive.hpp"
#include "support/fat_images.hpp"
#include "support/kernel_drives.hpp"

namespace ondrel::testing {

namespace {

class FatKernelDrive final : public KernelDrive {
  public:
    FatKernelDrive(const char* options, std::uint64_t kilobytes) : image_(options, kilobytes) {
        std::string problem;
        auto drive = platform::open_image_drive(image_.path(), nullptr, problem);
        EXPECT_NE(drive, nullptr) << problem;
        fat_ = drive.get();
        platform::dos::Drives drives;
        drives.emplace('C', std::move(drive));
        dos_ = std::make_unique<platform::dos::DosKernel>(std::move(drives), devices, [] {
            return platform::dos::DosStamp{0x5000, 0x5E23};
        });
    }
    ~FatKernelDrive() override {
        dos_.reset();
        EXPECT_EQ(image_.check(), "") << "the image after the test";
    }

    platform::DosFileSystem& dos() override { return *dos_; }

    void make_directory(const std::string& path) override {
        const auto [parent, name] = parent_and_name(path);
        ASSERT_TRUE(fat_->volume().make_directory(parent, name, {}));
    }

    bool store_attribute(const std::string& path, std::uint8_t bits) override {
        const auto [parent, name] = parent_and_name(path);
        auto found = fat_->volume().find(parent, name);
        return found && fat_->volume().set_attribute(*found, bits).ok();
    }

  private:
    // The first cluster of the directory holding the last name of path, and that name.
    std::pair<std::uint32_t, std::string> parent_and_name(const std::string& path) {
        std::uint32_t directory = 0;
        std::size_t start = 0;
        for (std::size_t end; (end = path.find('\\', start)) != std::string::npos;
             start = end + 1) {
            auto found = fat_->volume().find(directory, path.substr(start, end - start));
            EXPECT_TRUE(found);
            directory = found ? found->entry.first_cluster : 0;
        }
        return {directory, path.substr(start)};
    }

    FatImage image_;
    platform::fat::FatDrive* fat_ = nullptr;
    std::unique_ptr<platform::dos::DosKernel> dos_;
};

}  // namespace

std::unique_ptr<KernelDrive> make_fat12_kernel_drive() {
    return std::make_unique<FatKernelDrive>("-F 12", 1440);
}
std::unique_ptr<KernelDrive> make_fat16_kernel_drive() {
    return std::make_unique<FatKernelDrive>("-F 16", 16384);
}
std::unique_ptr<KernelDrive> make_fat32_kernel_drive() {
    return std::make_unique<FatKernelDrive>("-F 32 -s 1", 40000);
}

}  // namespace ondrel::testing
