// Renames within one DOS drive that spans two host file systems: a small tmpfs mounted on a
// directory of the drive, in a mount namespace of this test process alone (root only; skipped
// elsewhere). A file is copied, a link made again with its target, a FIFO, device node or
// socket refused without being opened, and a copy cut short by a full disk keeps the source.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/host/files/host_dos_file_system.hpp"
#include "platform/host/host_calls.hpp"
#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

using testing::dos_contents;
using testing::TestDrive;

// This process in a mount namespace of its own, so that what a test mounts goes away with the
// process whatever becomes of the test. A drive must be made after it: descriptors opened
// before see the mounts as they were. False where that is not allowed (root only).
bool enter_private_mounts() {
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool mount_tmpfs(const std::string& folder, const std::string& size) {
    std::filesystem::create_directories(folder);
    const std::string options = "size=" + size + ",mode=0777";
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

std::string link_target(const std::string& path) {
    char target[256] = {};
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return length < 0 ? "" : std::string(target, static_cast<std::size_t>(length));
}

TEST(HostRename, OntoAnotherFileSystemFilesAreCopiedAndLinksMadeAgain) {
    if (!enter_private_mounts()) {
        GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
    }
    TestDrive drive;
    ASSERT_TRUE(mount_tmpfs(drive.host_path("small"), "1m"));
    drive.directory.write_file("a.txt", "contents");
    const bool xattrs =
        ::setxattr(drive.host_path("a.txt").c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0;
    drive.directory.write_file("c.txt", "c");
    drive.directory.write_file("sub/d.txt", "d");
    ASSERT_EQ(::symlink("c.txt", drive.host_path("near").c_str()), 0);
    ASSERT_EQ(::symlink("sub/d.txt", drive.host_path("deep").c_str()), 0);

    ASSERT_TRUE(drive.dos->rename("A.TXT", "SMALL\\B.TXT"));
    EXPECT_FALSE(drive.directory.exists("a.txt"));
    EXPECT_EQ(drive.directory.read_file("small/b.txt"), "contents");
    if (xattrs) {
        char value[16] = {};
        const ssize_t length = ::getxattr(drive.host_path("small/b.txt").c_str(), "user.DOSATTRIB",
                                          value, sizeof value);
        EXPECT_EQ(std::string(value, length > 0 ? static_cast<std::size_t>(length) : 0), "0x22");
    }
    // The link itself moves, target and all, as mv moves it: where it leads from its new
    // place is found when it is used.
    const struct {
        const char* dos_name;
        const char* host;
    } links[] = {{"NEAR", "near"}, {"DEEP", "deep"}};
    for (const auto& link : links) {
        SCOPED_TRACE(link.host);
        const std::string before = link_target(drive.host_path(link.host));
        const std::string moved = std::string("small/") + link.host;
        EXPECT_EQ(drive.dos->rename(link.dos_name, std::string("SMALL\\") + link.dos_name).error(),
                  DosError::none);
        struct stat info {};
        EXPECT_NE(::lstat(drive.host_path(link.host).c_str(), &info), 0);
        ASSERT_EQ(::lstat(drive.host_path(moved).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(link_target(drive.host_path(moved)), before);
    }
    EXPECT_EQ(dos_contents(*drive.dos, "C.TXT"), "c");
    EXPECT_EQ(dos_contents(*drive.dos, "SMALL\\NEAR"), "<error 2>");  // no small/c.txt
}

TEST(HostRename, OntoAnotherFileSystemSpecialFilesAreRefusedUnopened) {
    if (!enter_private_mounts()) {
        GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
    }
    TestDrive drive;
    ASSERT_TRUE(mount_tmpfs(drive.host_path("small"), "1m"));
    ASSERT_EQ(::mkfifo(drive.host_path("pipe").c_str(), 0666), 0);
    // Held open for both ends here, so that an open of it by the rename would not block the
    // test for good, only answer as a FIFO opened would.
    const UniqueFd held(::open(drive.host_path("pipe").c_str(), O_RDWR | O_NONBLOCK));
    ASSERT_TRUE(held.valid());
    const bool has_device = ::mknod(drive.host_path("dev").c_str(), S_IFCHR | 0666,
                                    makedev(1, 3)) == 0;  // a null device
    const UniqueFd socket_fd(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = drive.host_path("sock");
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    for (const char* name : {"pipe", "dev", "sock"}) {
        SCOPED_TRACE(name);
        if (std::string(name) == "dev" && !has_device) {
            continue;
        }
        EXPECT_EQ(drive.dos->rename(name, std::string("small\\") + name).error(),
                  DosError::access_denied);
        struct stat info {};
        EXPECT_EQ(::lstat(drive.host_path(name).c_str(), &info), 0);
        EXPECT_NE(::lstat(drive.host_path(std::string("small/") + name).c_str(), &info), 0);
    }
}

TEST(HostRename, ACopyCutShortByAFullDiskKeepsTheSource) {
    if (!enter_private_mounts()) {
        GTEST_SKIP() << "mounting a tmpfs needs root (CAP_SYS_ADMIN)";
    }
    TestDrive drive;
    ASSERT_TRUE(mount_tmpfs(drive.host_path("small"), "64k"));
    const std::string bytes(std::size_t{512} * 1024, 'x');
    drive.directory.write_file("big.dat", bytes);
    EXPECT_NE(drive.dos->rename("BIG.DAT", "SMALL\\BIG.DAT").error(), DosError::none);
    EXPECT_TRUE(drive.directory.read_file("big.dat") == bytes);
    EXPECT_FALSE(drive.directory.exists("small/big.dat"));
}

}  // namespace
}  // namespace ondrel::platform
