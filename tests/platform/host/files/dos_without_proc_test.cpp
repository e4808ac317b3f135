// The file services where /proc is not mounted (a build chroot, a sandbox): this process in a
// mount namespace of its own with an empty tmpfs over /proc (root only; skipped elsewhere),
// with getxattrat given and refused. Stored attributes are read from the objects themselves:
// existing files are found, written and refused as with /proc, never "not found".
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/files/dos_attributes.hpp"
#include "platform/host/files/dos_syscall_filter.hpp"
#include "platform/host/files/host_dos_file_system.hpp"
#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

using testing::find_names;
using testing::TestDrive;

// An empty /proc for this process alone while it lives: false where that is not allowed. The
// real one is shown again at the end, for what the process's own end reads there (the leak
// checker of the sanitizer builds).
class HiddenProc {
  public:
    HiddenProc()
        : hidden_(::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                  ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                  ::mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") == 0) {}
    ~HiddenProc() {
        if (hidden_) {
            ::umount2("/proc", MNT_DETACH);
        }
    }
    HiddenProc(const HiddenProc&) = delete;
    HiddenProc& operator=(const HiddenProc&) = delete;
    bool hidden() const { return hidden_; }

  private:
    bool hidden_;
};

bool store(const std::string& path, const char* value) {
    return ::lsetxattr(path.c_str(), "user.DOSATTRIB", value, std::char_traits<char>::length(value),
                       0) == 0;
}

// What the services answer on a drive of plain, hidden and read-only files, a link to the
// read-only one and a hidden directory; every answer is the one a run with /proc gives.
void expect_answers_as_with_proc() {
    TestDrive drive;
    drive.directory.write_file("plain.txt", "p");
    drive.directory.write_file("hidden.txt", "h");
    drive.directory.write_file("ro.txt", "r");
    std::filesystem::create_directory(drive.host_path("sub"));
    ASSERT_EQ(::symlink("ro.txt", drive.host_path("link").c_str()), 0);
    if (!store(drive.host_path("hidden.txt"), "0x22") ||
        !store(drive.host_path("ro.txt"), "0x21") || !store(drive.host_path("sub"), "0x12")) {
        GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
    }
    // The attribute byte, or the DOS error as a negative number.
    auto attribute_of = [&](const char* name) {
        DosResult<DosAttribute> read = drive.dos->get_attribute(name);
        return read ? static_cast<int>(read->raw()) : -static_cast<int>(read.error());
    };
    EXPECT_EQ(attribute_of("PLAIN.TXT"), DosAttribute::archive);
    EXPECT_EQ(attribute_of("HIDDEN.TXT"), 0x22);
    EXPECT_EQ(attribute_of("RO.TXT"), 0x21);
    EXPECT_EQ(attribute_of("LINK"), 0x21);
    EXPECT_EQ(attribute_of("SUB"), 0x12);
    EXPECT_EQ(find_names(*drive.dos, "*.*"),
              (std::vector<std::string>{"HIDDEN.TXT", "LINK", "PLAIN.TXT", "RO.TXT", "SUB"}));
    EXPECT_EQ(find_names(*drive.dos, "*.*", 0),
              (std::vector<std::string>{"LINK", "PLAIN.TXT", "RO.TXT"}));

    // Written and created over as the stored values allow.
    DosResult<Handle> written = drive.dos->open("PLAIN.TXT", AccessMode::write_only);
    ASSERT_TRUE(written) << static_cast<int>(written.error());
    drive.dos->close(*written);
    EXPECT_EQ(drive.dos->open("RO.TXT", AccessMode::write_only).error(), DosError::access_denied);
    EXPECT_EQ(drive.dos->open("LINK", AccessMode::write_only).error(), DosError::access_denied);
    EXPECT_EQ(drive.dos->create("HIDDEN.TXT", DosAttribute{}).error(), DosError::access_denied);
    DosResult<Handle> created = drive.dos->create("PLAIN.TXT", DosAttribute{});
    ASSERT_TRUE(created);
    drive.dos->close(*created);

    // Deleted and renamed as the stored values allow.
    EXPECT_EQ(drive.dos->rename("RO.TXT", "X.TXT").error(), DosError::access_denied);
    EXPECT_EQ(drive.dos->remove("RO.TXT").error(), DosError::access_denied);
    EXPECT_EQ(drive.dos->remove("LINK").error(), DosError::access_denied);
    EXPECT_EQ(drive.dos->remove_matching("R*.TXT").error(), DosError::access_denied);
    EXPECT_TRUE(drive.dos->remove_matching("P*.TXT"));
    EXPECT_TRUE(drive.directory.exists("ro.txt"));
    EXPECT_FALSE(drive.directory.exists("plain.txt"));
}

TEST(DosWithoutProc, TheAnswersWithProc) {
    ASSERT_TRUE(std::filesystem::exists("/proc/self"));
    expect_answers_as_with_proc();
}

// A file its owner may write but not read, opened for writing by that owner (in a process of
// its own with that user's credentials: root reads anything). The kernel keeps its user
// attributes from a user who may not read it, with /proc or without: a read-only bit may be
// stored there, so the write is refused as access denied, never as a missing file.
int write_only_file_opened(TestDrive& drive) {
    constexpr uid_t other_user = 65534;
    drive.directory.write_file("wo.txt", "w");
    std::filesystem::permissions(drive.directory.path(), std::filesystem::perms::all);
    if (::chown(drive.host_path("wo.txt").c_str(), other_user, other_user) != 0 ||
        ::chmod(drive.host_path("wo.txt").c_str(), 0200) != 0) {
        return -1;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(other_user, other_user, other_user) != 0 ||
            ::setresuid(other_user, other_user, other_user) != 0) {
            ::_exit(255);
        }
        // As a program that user started is: a change of user leaves a process undumpable,
        // and its /proc/self then its owner's no more.
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        DosResult<Handle> opened = drive.dos->open("WO.TXT", AccessMode::write_only);
        ::_exit(opened ? 0 : static_cast<int>(opened.error()));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DosWithoutProc, AnAttributeThatCannotBeReadRefusesAsAccessDenied) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing to another user needs root";
    }
    {
        TestDrive drive;
        EXPECT_EQ(write_only_file_opened(drive), static_cast<int>(DosError::access_denied));
    }
    const HiddenProc proc;
    if (!proc.hidden()) {
        GTEST_SKIP() << "mounting over /proc needs root (CAP_SYS_ADMIN)";
    }
    TestDrive drive;
    EXPECT_EQ(write_only_file_opened(drive), static_cast<int>(DosError::access_denied));
}

TEST(DosWithoutProc, StoredAttributesAreReadFromTheObjectsThemselves) {
    const HiddenProc proc;
    if (!proc.hidden()) {
        GTEST_SKIP() << "mounting over /proc needs root (CAP_SYS_ADMIN)";
    }
    ASSERT_FALSE(std::filesystem::exists("/proc/self"));
    // getxattrat as the kernel has it, and refused as a sandbox that does not know it does.
    for (int refusal : {0, ENOSYS, EPERM}) {
        SCOPED_TRACE(refusal);
        const long number = getxattrat_system_call();
        if (refusal != 0 && number < 0) {
            continue;
        }
        std::thread thread([&] {
            if (refusal != 0 && !testing::filter_system_call(number, refusal)) {
                ADD_FAILURE() << "the filter could not be installed";
                return;
            }
            expect_answers_as_with_proc();
        });
        thread.join();
    }
}

}  // namespace
}  // namespace ondrel::platform
