// The drive cannot be left while another program changes its links during the calls: a file
// link and a directory link are re-pointed between a target inside the drive and one outside
// it, as fast as a thread can, while the file services open, create, delete, search and change
// directory through them. Whatever each call answers, nothing outside is read, written, made or
// deleted. Run with the kernel's resolution and with the walk that stands in for it.
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_file_system.hpp"
#include "platform/host/files/dos_syscall_filter.hpp"
#include "support/start_directory_at.hpp"
#include "support/test_drive.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;
using platform::AccessMode;
using platform::DosAttribute;
using platform::DosFileSystem;
using platform::DosResult;
using platform::FindState;
using platform::Handle;

std::string read_through(DosFileSystem& dos, const std::string& path) {
    DosResult<Handle> handle = dos.open(path, AccessMode::read_only);
    if (!handle) {
        return {};
    }
    std::string text;
    std::uint8_t buffer[64];
    for (DosResult<std::uint16_t> count = dos.read(*handle, buffer); count && *count > 0;
         count = dos.read(*handle, buffer)) {
        text.append(reinterpret_cast<char*>(buffer), *count);
    }
    dos.close(*handle);
    return text;
}

void write_through(DosFileSystem& dos, const std::string& path) {
    DosResult<Handle> handle = dos.create(path, DosAttribute{});
    if (handle) {
        const std::uint8_t bytes[] = {'n', 'e', 'w'};
        dos.write(*handle, bytes);
        dos.close(*handle);
    }
}

// Re-points link between two targets until stopped, each time in one step (a new link renamed
// over the old), so that the link always exists and leads one way or the other.
class LinkFlipper {
  public:
    LinkFlipper(fs::path link, fs::path inside, fs::path outside)
        : thread_([this, link = std::move(link), inside = std::move(inside),
                   outside = std::move(outside)] {
              const fs::path spare = link.string() + ".new";
              for (bool out = true; !stop_.load(); out = !out) {
                  fs::create_symlink(out ? outside : inside, spare);
                  ::rename(spare.c_str(), link.c_str());
              }
          }) {}
    ~LinkFlipper() {
        stop_.store(true);
        thread_.join();
    }
    LinkFlipper(const LinkFlipper&) = delete;
    LinkFlipper& operator=(const LinkFlipper&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(DosConfinement, LinksRePointedDuringTheCallsNeverLeadOutside) {
    for (const int answer : openat2_answers) {
        SCOPED_TRACE(answer);
        TemporaryDirectory outside;
        outside.write_file("secret.txt", "secret");
        outside.write_file("D/VICTIM.TXT", "victim");
        outside.write_file("D/OUTONLY.TXT", "outonly");
        EXPECT_TRUE(run_with_openat2_answer(answer, [&] {
            TestDrive drive;
            drive.directory.write_file("IN.TXT", "inside");
            drive.directory.write_file("IND/VICTIM.TXT", "v");
            DosFileSystem& dos = *drive.dos;
            {
                LinkFlipper file(drive.host_path("FLIP.TXT"), "IN.TXT",
                                 outside.path() / "secret.txt");
                LinkFlipper directory(drive.host_path("FD"), "IND", outside.path() / "D");
                for (int round = 0; round < 300; ++round) {
                    EXPECT_NE(read_through(dos, "flip.txt"), "secret");
                    write_through(dos, "flip.txt");
                    write_through(dos, "fd/made.txt");
                    EXPECT_NE(read_through(dos, "fd\\outonly.txt"), "outonly");
                    if (dos.remove("fd\\victim.txt")) {
                        drive.directory.write_file("IND/VICTIM.TXT", "v");
                    }
                    FindState search;
                    for (auto found = dos.find_first("fd\\*.*", 0, search); found;
                         found = dos.find_next(search)) {
                        EXPECT_NE(found->name, "OUTONLY.TXT");
                    }
                    if (dos.change_directory("fd")) {
                        // Inside, or nowhere where the link leads outside by now.
                        const fs::path host = testing::start_directory_path(*drive.dos);
                        EXPECT_TRUE(host == fs::canonical(drive.host_path("IND")) || host.empty())
                            << host;
                        ASSERT_TRUE(dos.change_directory("\\"));
                    }
                }
            }
        })) << "no system-call filter could be installed";
        EXPECT_EQ(outside.read_file("secret.txt"), "secret");
        EXPECT_EQ(outside.read_file("D/VICTIM.TXT"), "victim");
        EXPECT_FALSE(fs::exists(outside.path() / "D" / "MADE.TXT"));
        EXPECT_FALSE(fs::exists(outside.path() / "D" / "made.txt"));
    }
}

}  // namespace
}  // namespace ondrel::testing
