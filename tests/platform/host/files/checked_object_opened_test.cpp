// What is checked is what is used: the drive is changed at the very step between a check and
// the open that follows it (the open-step hook of drive_root.hpp), by exchanging the entry with
// another. The walk beneath a root never hands back an object other than the one it found, and
// a create over a file never empties another file than the one it checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/host/files/dos_syscall_filter.hpp"
#include "platform/host/files/drive_root.hpp"
#include "platform/host/files/host_dos_file_system.hpp"
#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

using testing::TemporaryDirectory;
using testing::TestDrive;

// The folder whose entries "t" and "u" the hook exchanges, and at which step.
std::string exchanged_in;
OpenStep exchange_at = OpenStep::walk_last;
std::atomic<int> exchanges_left{0};

void exchange_t_and_u(OpenStep step, std::string_view relative, int flags) {
    if (step != exchange_at || relative.find('t') == std::string_view::npos ||
        (step == OpenStep::opening && (flags & O_ACCMODE) == O_RDONLY)) {
        return;
    }
    if (exchanges_left.fetch_sub(1) > 0) {
        const std::string t = exchanged_in + "/t";
        const std::string u = exchanged_in + "/u";
        ::renameat2(AT_FDCWD, t.c_str(), AT_FDCWD, u.c_str(), RENAME_EXCHANGE);
    }
}

struct HookSet {
    HookSet(const std::string& folder, OpenStep step, int exchanges) {
        exchanged_in = folder;
        exchange_at = step;
        exchanges_left = exchanges;
        set_open_step_hook(exchange_t_and_u);
    }
    ~HookSet() { set_open_step_hook(nullptr); }
    HookSet(const HookSet&) = delete;
    HookSet& operator=(const HookSet&) = delete;
};

TEST(CheckedObjectOpened, TheWalkNeverHandsBackAnObjectItDidNotFind) {
    TemporaryDirectory folder;
    folder.write_file("t", "t");
    std::filesystem::create_directory(folder.path() / "u");
    // The walk (the kernel's own resolution is refused, as in a container that lacks it).
    const bool filtered = testing::run_with_openat2_answer(ENOSYS, [&] {
        DriveRoot root;
        ASSERT_EQ(DriveRoot::open_root(folder.path().string(), root), 0);
        ASSERT_FALSE(root.kernel_resolves());
        HostOpen plain = root.open("t", O_RDONLY);
        ASSERT_TRUE(plain.ok());
        // Each time the walk has found "t", it is exchanged for the directory "u" before
        // the walk opens it: whatever the walk opens is never what it found.
        HookSet hook(folder.path().string(), OpenStep::walk_last, 1000);
        HostOpen opened = root.open("t", O_RDONLY);
        EXPECT_FALSE(opened.ok()) << "handed back an object the walk did not find";
    });
    if (!filtered) {
        GTEST_SKIP() << "no system-call filter can be installed here";
    }
}

TEST(CheckedObjectOpened, ACreateOverEmptiesOnlyTheFileItChecked) {
    TestDrive drive;
    drive.directory.write_file("t", "writable");
    drive.directory.write_file("u", "keep");
    std::filesystem::permissions(drive.host_path("u"), std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    // The writable "t" is checked; before it is opened to be emptied, the read-only file
    // takes its name.
    HookSet hook(drive.directory.path().string(), OpenStep::opening, 1);
    EXPECT_EQ(drive.dos->create("T", DosAttribute{}).error(), DosError::access_denied);
    const std::string now_t = drive.directory.read_file("t");
    const std::string now_u = drive.directory.read_file("u");
    EXPECT_TRUE(now_t == "keep" || now_u == "keep") << "t: " << now_t << ", u: " << now_u;
}

}  // namespace
}  // namespace ondrel::platform
