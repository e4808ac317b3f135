// The image file under a FAT drive: opened for writing or, when it cannot be written,
// write-protected; locked for the run against other programs; and "not ready" once it
// vanishes, is replaced or shortened.
#include "platform/host/files/image_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/fat_images.hpp"
#include "support/test_machine.hpp"

namespace ondrel::platform {
namespace {

using testing::run_command;
using testing::TemporaryDirectory;

std::span<const std::uint8_t> some_bytes() {
    static const std::uint8_t bytes[] = {1, 2, 3, 4};
    return bytes;
}

TEST(ImageFile, ReadsAndWritesInPlace) {
    TemporaryDirectory directory;
    directory.write_file("disk.img", std::string(4096, 'x'));
    std::string problem;
    auto image = ImageFile::open((directory.path() / "disk.img").string(), problem);
    ASSERT_NE(image, nullptr) << problem;
    EXPECT_TRUE(image->writable());
    EXPECT_EQ(image->size_bytes(), 4096U);
    ASSERT_TRUE(image->write(100, some_bytes()));
    // The write has reached the file when the call returns.
    EXPECT_EQ(directory.read_file("disk.img").substr(100, 4), std::string("\1\2\3\4"));
    std::array<std::uint8_t, 4> back{};
    ASSERT_TRUE(image->read(100, back));
    EXPECT_EQ(back[3], 4);
    // Nothing outside the file is read or written.
    EXPECT_EQ(image->read(4094, back).error(), DosError::sector_not_found);
    EXPECT_EQ(image->write(4093, some_bytes()).error(), DosError::sector_not_found);
    EXPECT_TRUE(image->check_ready());
}

TEST(ImageFile, IsLockedAgainstOtherPrograms) {
    TemporaryDirectory directory;
    directory.write_file("disk.img", std::string(4096, 'x'));
    const std::string path = (directory.path() / "disk.img").string();
    std::string problem;
    auto image = ImageFile::open(path, problem);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(run_command("flock -n -s '" + path + "' true").status, 0);
    EXPECT_EQ(ImageFile::open(path, problem), nullptr);
    EXPECT_EQ(problem, "another program holds it locked");
    image.reset();
    EXPECT_EQ(run_command("flock -n -x '" + path + "' true").status, 0);
    // And the other way round: an image another program holds is refused. The holder runs
    // in a session of its own, ended by its group when the check is done.
    const auto started =
        run_command("setsid flock -x '" + path + "' sleep 30 >/dev/null 2>&1 & echo $!");
    const pid_t holder = static_cast<pid_t>(std::stol(started.text));
    while (run_command("flock -n -s '" + path + "' true").status == 0) {
        ::usleep(10000);
    }
    EXPECT_EQ(ImageFile::open(path, problem), nullptr);
    EXPECT_EQ(problem, "another program holds it locked");
    ::kill(-holder, SIGTERM);
}

TEST(ImageFile, AnImageThatCannotBeWrittenIsWriteProtected) {
    TemporaryDirectory directory;
    directory.write_file("disk.img", std::string(4096, 'x'));
    const std::string path = (directory.path() / "disk.img").string();
    ::chmod(path.c_str(), 0444);
    // Root writes whatever the mode says: there the file lies on a file system mounted
    // read-only instead.
    std::string mounted;
    if (::geteuid() == 0) {
        mounted = (directory.path() / "ro").string();
        std::filesystem::create_directory(mounted);
        if (run_command("mount -t tmpfs -o size=1m tmpfs '" + mounted + "' && cp '" + path + "' '" +
                        mounted + "/disk.img' && mount -o remount,ro '" + mounted + "'")
                .status != 0) {
            GTEST_SKIP() << "no tmpfs can be mounted here";
        }
    }
    const std::string image_path = mounted.empty() ? path : mounted + "/disk.img";
    std::string problem;
    auto image = ImageFile::open(image_path, problem);
    ASSERT_NE(image, nullptr) << problem;
    EXPECT_FALSE(image->writable());
    EXPECT_EQ(image->write(0, some_bytes()).error(), DosError::write_protected);
    std::array<std::uint8_t, 4> back{};
    EXPECT_TRUE(image->read(0, back));
    image.reset();
    if (!mounted.empty()) {
        run_command("umount '" + mounted + "'");
    }
}

TEST(ImageFile, AnImageThatGoesAwayIsNotReady) {
    const char* ways[] = {"removed", "replaced", "shortened"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        TemporaryDirectory directory;
        directory.write_file("disk.img", std::string(4096, 'x'));
        const std::string path = (directory.path() / "disk.img").string();
        std::string problem;
        auto image = ImageFile::open(path, problem);
        ASSERT_NE(image, nullptr);
        if (std::string(way) == "removed") {
            std::filesystem::remove(path);
        } else if (std::string(way) == "replaced") {
            directory.write_file("other.img", std::string(4096, 'y'));
            std::filesystem::rename(directory.path() / "other.img", path);
        } else {
            std::filesystem::resize_file(path, 1024);
        }
        std::array<std::uint8_t, 4> back{};
        EXPECT_EQ(image->check_ready().error(), DosError::drive_not_ready);
        EXPECT_EQ(image->read(0, back).error(), DosError::drive_not_ready);
        EXPECT_EQ(image->write(0, some_bytes()).error(), DosError::drive_not_ready);
    }
}

TEST(ImageFile, RefusesWhatIsNoRegularFile) {
    std::string problem;
    EXPECT_EQ(ImageFile::open("/dev/null", problem), nullptr);
    EXPECT_EQ(problem, "it is not a regular file");
    TemporaryDirectory directory;
    EXPECT_EQ(ImageFile::open((directory.path() / "none.img").string(), problem), nullptr);
    EXPECT_EQ(problem, "it cannot be opened (No such file or directory)");
}

}  // namespace
}  // namespace ondrel::platform
