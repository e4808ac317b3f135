// The kinds of drive the DOS kernel's rules are proven on: each kind gives a fresh drive of
// its own storage mapped as C: under the kernel. A kernel test runs once per kind
// (INSTANTIATE_TEST_SUITE_P over drive_kinds()); a new kind is one more row in the list in
// kernel_drives.cpp, with its factory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dos_file_system.hpp"
#include "support/test_drive.hpp"

namespace ondrel::testing {

class KernelDrive {
  public:
    KernelDrive() = default;
    virtual ~KernelDrive() = default;
    KernelDrive(const KernelDrive&) = delete;
    KernelDrive& operator=(const KernelDrive&) = delete;

    // The kernel over the drive, as C: (the current drive).
    virtual platform::DosFileSystem& dos() = 0;
    // Makes a directory straight in the storage (the DOS file services make none): path is
    // DOS names from the root, "SUB\INNER", its parent already there.
    virtual void make_directory(const std::string& path) = 0;
    // Sets the attribute bits an entry has in the storage (read-only, hidden, system,
    // archive); false where the storage cannot keep them here (the test is then skipped).
    virtual bool store_attribute(const std::string& path, std::uint8_t bits) = 0;

    // What the kernel's devices were given and will give.
    RecordingDevices devices;
};

struct DriveKind {
    std::string name;  // a test name's part: letters only
    std::function<std::unique_ptr<KernelDrive>()> make;
};

// A kind as a failing test names it.
inline void PrintTo(const DriveKind& kind, std::ostream* out) {
    *out << kind.name;
}

// Every kind of drive there is.
const std::vector<DriveKind>& drive_kinds();

// A host directory as the drive (host_kernel_drive.cpp).
std::unique_ptr<KernelDrive> make_host_kernel_drive();
// A FAT disk image of each width as the drive (fat_kernel_drive.cpp).
std::unique_ptr<KernelDrive> make_fat12_kernel_drive();
std::unique_ptr<KernelDrive> make_fat16_kernel_drive();
std::unique_ptr<KernelDrive> make_fat32_kernel_drive();

}  // namespace ondrel::testing
