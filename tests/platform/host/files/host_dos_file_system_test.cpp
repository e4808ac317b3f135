// The handle calls on a host-directory drive: host files found by DOS name in any case, where
// created files land, read-only enforced also as root, sharing by host identity (hard links,
// links), devices, and the host's limits (descriptors, a full file, special files).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/host/files/host_dos_file_system.hpp"
#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

using testing::TestDrive;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string read_all(DosFileSystem& dos, Handle handle) {
    std::string out;
    std::uint8_t buffer[7];
    for (;;) {
        DosResult<std::uint16_t> count = dos.read(handle, buffer);
        if (!count || *count == 0) {
            return out;
        }
        out.append(reinterpret_cast<char*>(buffer), *count);
    }
}

std::string read_file(DosFileSystem& dos, const std::string& path) {
    DosResult<Handle> handle = dos.open(path, AccessMode::read_only);
    if (!handle) {
        return "<error " + std::to_string(static_cast<int>(handle.error())) + ">";
    }
    std::string text = read_all(dos, *handle);
    dos.close(*handle);
    return text;
}

TEST(DosFileSystem, OpensHostFilesByDosNameInAnyCase) {
    TestDrive drive;
    drive.directory.write_file("readme.txt", "lower");
    drive.directory.write_file("Sub/Mixed.Doc", "mixed");
    drive.directory.write_file("LONGFILE.TEX", "cut");
    const struct {
        const char* path;
        const char* contents;
    } cases[] = {
        {"README.TXT", "lower"},       {"readme.txt", "lower"},
        {"C:readme.txt", "lower"},     {"c:\\sub\\mixed.doc", "mixed"},
        {"\\SUB//MIXED.DOC", "mixed"}, {"sub\\.\\..\\sub\\mixed.doc", "mixed"},
        {"longfilename.text", "cut"},  // cut to LONGFILE.TEX as DOS cuts it
        {"readme.txt ", "lower"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(read_file(*drive.dos, test.path), test.contents);
    }
}

// What a create answers is the kernel's (tests/platform/dos/kernel_handles_test.cpp); here,
// where its entries land on the host.
TEST(DosFileSystem, CreateMakesNothingOutsideTheDriveNorUnderAnotherName) {
    TestDrive drive;
    drive.directory.write_file("a.txt", "a");
    for (const char* path :
         {"missing.txt", "..\\a.txt", "sub\\..\\..\\a.txt", "te a.txt", " lead.txt"}) {
        SCOPED_TRACE(path);
        DosResult<Handle> created = drive.dos->create(path, DosAttribute{});
        if (created) {
            drive.dos->close(*created);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(drive.directory.path().parent_path() / "A.TXT"));
    EXPECT_TRUE(drive.directory.exists("missing.txt"));
    EXPECT_TRUE(drive.directory.exists("te a.txt"));
    EXPECT_FALSE(drive.directory.exists(" lead.txt"));
    EXPECT_FALSE(drive.directory.exists("lead.txt"));
}

TEST(DosFileSystem, CreateMakesDosNamesAndEmptiesExistingFiles) {
    TestDrive drive;
    drive.directory.write_file("old.txt", "old contents");
    DosResult<Handle> fresh = drive.dos->create("longfilename.text", DosAttribute{});
    ASSERT_TRUE(fresh);
    EXPECT_EQ(*drive.dos->write(*fresh, bytes_of("new")), 3);
    ASSERT_TRUE(drive.dos->close(*fresh));
    EXPECT_EQ(drive.directory.read_file("longfile.tex"), "new");

    DosResult<Handle> again = drive.dos->create("OLD.TXT", DosAttribute{});
    ASSERT_TRUE(again);
    drive.dos->close(*again);
    // The existing host file is reused, not shadowed by an upper-case twin.
    EXPECT_EQ(drive.directory.read_file("old.txt"), "");
    EXPECT_FALSE(drive.directory.exists("OLD.TXT"));

    // Code page letters are stored as their UTF-8 glyphs, as they are; ASCII letters in lower
    // case.
    DosResult<Handle> accented = drive.dos->create("\x80t\x82.txt", DosAttribute{});
    ASSERT_TRUE(accented);
    drive.dos->close(*accented);
    EXPECT_TRUE(drive.directory.exists("\xC3\x87te.txt"));
    EXPECT_EQ(read_file(*drive.dos, "\x80TE.TXT"), "");
}

TEST(DosFileSystem, ReadOnlyFilesAreRefusedEvenForRoot) {
    TestDrive drive;
    drive.directory.write_file("locked.txt", "keep");
    std::filesystem::permissions(
        drive.host_path("locked.txt"),
        std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_EQ(drive.dos->open("LOCKED.TXT", AccessMode::write_only).error(),
              DosError::access_denied);
    EXPECT_EQ(drive.dos->open("LOCKED.TXT", AccessMode::read_write).error(),
              DosError::access_denied);
    EXPECT_EQ(drive.dos->create("LOCKED.TXT", DosAttribute{}).error(), DosError::access_denied);
    EXPECT_EQ(drive.dos->remove("LOCKED.TXT").error(), DosError::access_denied);
    // Unlike DOS, a read-only file also keeps its name: whatever is read-only stays as it is.
    EXPECT_EQ(drive.dos->rename("LOCKED.TXT", "KEPT.TXT").error(), DosError::access_denied);
    EXPECT_EQ(read_file(*drive.dos, "LOCKED.TXT"), "keep");
}

TEST(DosFileSystem, EmptyingAFileOpenOnAnotherHandleIsASharingViolation) {
    TestDrive drive;
    drive.directory.write_file("a.txt", "precious");
    std::filesystem::create_hard_link(drive.host_path("a.txt"), drive.host_path("b.txt"));
    std::filesystem::create_directory(drive.host_path("d"));
    std::filesystem::create_symlink("../a.txt", drive.host_path("d/c.txt"));
    Handle reader = *drive.dos->open("a.txt", AccessMode::read_only);
    // The same host file under every name it has: the same name in another case, a second
    // hard link, a link in another directory.
    for (const char* name : {"A.TXT", "a.txt", "B.TXT", "D\\C.TXT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(drive.dos->open(name, AccessMode::write_only).error(),
                  DosError::sharing_violation);
        EXPECT_EQ(drive.dos->create(name, DosAttribute{}).error(), DosError::sharing_violation);
    }
    EXPECT_EQ(drive.directory.read_file("a.txt"), "precious");
    // Update keeps the contents and may share; it may not cut the file short.
    Handle updater = *drive.dos->open("B.TXT", AccessMode::read_write);
    EXPECT_EQ(drive.dos->truncate(updater).error(), DosError::sharing_violation);
    drive.dos->close(updater);
    drive.dos->close(reader);
    Handle writer = *drive.dos->create("A.TXT", DosAttribute{});
    drive.dos->close(writer);
    EXPECT_EQ(drive.directory.read_file("a.txt"), "");
}

TEST(DosFileSystem, ReservedNamesReachTheDevicesInEveryDirectory) {
    TestDrive drive;
    drive.directory.write_file("sub/keep.txt", "");
    const struct {
        const char* path;
        DosDevice device;
    } cases[] = {
        {"NUL", DosDevice::nul},          {"nul.txt", DosDevice::nul},
        {"c:\\sub\\nul", DosDevice::nul}, {"PRN:", DosDevice::lpt1},
        {"aux", DosDevice::com1},         {"LPT2", DosDevice::lpt2},
        {"com3.dat", DosDevice::com3},    {"CON", DosDevice::con},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        DosResult<Handle> handle = drive.dos->create(test.path, DosAttribute{});
        ASSERT_TRUE(handle);
        EXPECT_EQ(*drive.dos->write(*handle, bytes_of(test.path)), std::string(test.path).size());
        EXPECT_TRUE(drive.dos->device_info(*handle)->is_character_device());
        EXPECT_EQ(*drive.dos->seek(*handle, 5, SeekOrigin::start), 0U);
        drive.dos->close(*handle);
        EXPECT_NE(drive.devices.written[test.device].find(test.path), std::string::npos);
    }
    // Nothing was made on the host, and a device needs its directory to exist.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(drive.directory.path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(drive.dos->open("nodir\\nul", AccessMode::read_only).error(),
              DosError::path_not_found);
    // "LPTR:" is the plain file LPTR.
    Handle printer_file = *drive.dos->create("LPTR:", DosAttribute{});
    EXPECT_FALSE(drive.dos->device_info(printer_file)->is_character_device());
    drive.dos->close(printer_file);
    EXPECT_TRUE(drive.directory.exists("lptr"));
    // Deleting or renaming a device is refused.
    EXPECT_EQ(drive.dos->remove("NUL").error(), DosError::access_denied);
    EXPECT_EQ(drive.dos->rename("CON", "X").error(), DosError::access_denied);
    EXPECT_EQ(drive.dos->rename("LPTR", "PRN.TXT").error(), DosError::access_denied);
}

// Runs body in a child process (for process limits); the child's exit status is the test.
template <typename Body>
void expect_in_child(Body body) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DosFileSystem, RunningOutOfHostDescriptorsIsTooManyOpenFiles) {
    TestDrive drive;
    drive.directory.write_file("a.txt", "a");
    expect_in_child([&] {
        rlimit limit{32, 32};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return false;
        }
        std::vector<Handle> handles;
        for (int i = 0; i < 64; ++i) {
            DosResult<Handle> handle = drive.dos->open("A.TXT", AccessMode::read_only);
            if (!handle) {
                // Too many open files, and a freed handle can be used again.
                return handle.error() == DosError::too_many_open_files && !handles.empty() &&
                       drive.dos->close(handles.back()) &&
                       drive.dos->open("A.TXT", AccessMode::read_only).ok();
            }
            handles.push_back(*handle);
        }
        return false;
    });
}

TEST(DosFileSystem, AFullFileIsAShortWriteNotAnError) {
    TestDrive drive;
    expect_in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{10, 10};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return false;
        }
        DosResult<Handle> handle = drive.dos->create("big.txt", DosAttribute{});
        if (!handle) {
            return false;
        }
        DosResult<std::uint16_t> first = drive.dos->write(*handle, bytes_of("0123456789abcdef"));
        DosResult<std::uint16_t> second = drive.dos->write(*handle, bytes_of("more"));
        return first.ok() && *first == 10 && second.ok() && *second == 0;
    });
}

TEST(DosFileSystem, HostFilesThatAreNoRegularFilesAreNotOpened) {
    TestDrive drive;
    ASSERT_EQ(::mkfifo(drive.host_path("pipe").c_str(), 0644), 0);
    // Opening a FIFO for writing would wait for a reader; it is refused at once instead.
    EXPECT_EQ(drive.dos->open("PIPE", AccessMode::write_only).error(), DosError::access_denied);
    EXPECT_EQ(drive.dos->open("PIPE", AccessMode::read_only).error(), DosError::access_denied);
    EXPECT_EQ(drive.dos->create("PIPE", DosAttribute{}).error(), DosError::access_denied);
}

}  // namespace
}  // namespace ondrel::platform
