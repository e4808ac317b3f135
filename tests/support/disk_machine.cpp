// The machine the disk services' tests run on.
#include "support/disk_machine.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "runtime/console.hpp"
#include "runtime/fatal_error.hpp"
#include "runtime/number_text.hpp"

namespace ondrel::testing {

namespace fs = std::filesystem;

// parts() runs while the object is still being built. It may use only members declared before
// machine: test, video, dos and ports are ready by then, runtime is not.
DiskMachine::DiskMachine(int width)
    : video(width, 25),
      ports(platform::PortBindings{}),
      devices(video, ports, &test.keyboard),
      dos(platform::DriveMap{{'C', c.path().string()}, {'D', d.path().string()}}, devices),
      machine(parts()),
      runtime(machine) {
    runtime::console_start(runtime.console);
    runtime::console_clear(runtime.console);
}

platform::Machine DiskMachine::parts() {
    platform::Machine m = test.machine();
    m.video = &video;
    m.dos = &dos;
    m.ports = &ports;
    return m;
}

std::vector<std::string> DiskMachine::rows() const {
    return screen_rows(video.grid());
}

void DiskMachine::make_directory(const std::string& relative) const {
    fs::create_directories(c.path() / relative);
}

void DiskMachine::make_read_only(const std::string& relative) const {
    // Takes away only the write bits; the other permissions stay as they were.
    fs::permissions(c.path() / relative,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

std::string DiskMachine::free_line() {
    auto free = dos.free_space(0);
    EXPECT_TRUE(free.ok());
    // The first factor is widened so that the product is formed in 64 bits. 512 bytes by 8 sectors
    // by 1,000,000 clusters is 4,096,000,000, which the next step cuts to 2147483647, the largest
    // signed 32-bit value.
    std::uint64_t bytes =
        std::uint64_t{free->bytes_per_sector} * free->sectors_per_cluster * free->free_clusters;
    if (bytes > 2147483647U) {
        bytes = 2147483647U;
    }
    std::string line = runtime::format_number(static_cast<double>(bytes), 15) + "Bytes free";
    return line;
}

std::optional<int> raised(const std::function<void()>& action) {
    try {
        action();
    } catch (const runtime::FatalError& error) {
        // A location of 0 fails the test but does not stop it; the number is still returned for
        // the caller's own check.
        EXPECT_NE(error.location, 0U);
        return error.number;
    }
    return std::nullopt;
}

}  // namespace ondrel::testing
