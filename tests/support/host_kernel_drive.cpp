// The host-directory kind of drive for the kernel's tests: a temporary directory as C:.
#include <sys/xattr.h>

#include <cstdio>
#include <filesystem>

#include "platform/host/files/host_dos_file_system.hpp"
#include "platform/host/files/new_host_name.hpp"
#include "support/kernel_drives.hpp"

namespace ondrel::testing {

namespace {

class HostKernelDrive final : public KernelDrive {
  public:
    HostKernelDrive() : dos_(platform::DriveMap{{'C', directory_.path().string()}}, devices) {}

    platform::DosFileSystem& dos() override { return dos_; }

    void make_directory(const std::string& path) override {
        std::filesystem::create_directory(host_path(path));
    }

    bool store_attribute(const std::string& path, std::uint8_t bits) override {
        char value[8];
        const int length = std::snprintf(value, sizeof value, "0x%x", bits);
        return ::setxattr(host_path(path).c_str(), "user.DOSATTRIB", value,
                          static_cast<std::size_t>(length), 0) == 0;
    }

  private:
    // The host path of an entry made through the DOS services or make_directory, whose host
    // names are the DOS names as new entries get them.
    std::filesystem::path host_path(const std::string& path) const {
        std::filesystem::path host = directory_.path();
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t end = std::min(path.find('\\', start), path.size());
            if (end > start) {
                host /= platform::new_host_name(path.substr(start, end - start));
            }
            start = end + 1;
        }
        return host;
    }

    TemporaryDirectory directory_;
    platform::HostDosFileSystem dos_;
};

}  // namespace

std::unique_ptr<KernelDrive> make_host_kernel_drive() {
    return std::make_unique<HostKernelDrive>();
}

}  // namespace ondrel::testing
