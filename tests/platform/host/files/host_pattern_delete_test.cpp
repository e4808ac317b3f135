// Delete by pattern on a temporary drive: which entries go (plain files, and links to plain
// files inside the drive, as links), which stay (hidden, system, dot names, directories,
// links leading nowhere the drive can see), the answers when nothing matches, and a listing
// that after the deletion shows what the host has, not what was there before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/host/files/host_dos_file_system.hpp"
#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::find_names;
using testing::TemporaryDirectory;
using testing::TestDrive;

std::set<std::string> host_entries(const fs::path& directory) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

bool store_attribute(const std::string& path, const char* value) {
    return ::lsetxattr(path.c_str(), "user.DOSATTRIB", value, std::char_traits<char>::length(value),
                       0) == 0;
}

TEST(DosDelete, PlainFilesAndLinksToThemGoTheRestStays) {
    TestDrive drive;
    TemporaryDirectory outside;
    outside.write_file("SECRET.TXT", "secret");
    drive.directory.write_file("plain.txt", "");
    drive.directory.write_file("quarterly report.markdown", "");  // known by an alias
    drive.directory.write_file("hid.txt", "");
    drive.directory.write_file("sys.txt", "");
    drive.directory.write_file(".profile", "");
    drive.directory.write_file("SUB/TARGET.TXT", "kept");
    drive.directory.write_file("SUB/HIDDEN.TXT", "kept");
    if (!store_attribute(drive.host_path("hid.txt"), "0x22")) {
        GTEST_SKIP() << "no extended attributes on the temporary directory";
    }
    ASSERT_TRUE(store_attribute(drive.host_path("sys.txt"), "0x4"));
    ASSERT_TRUE(store_attribute(drive.host_path("SUB/HIDDEN.TXT"), "0x2"));
    const fs::path root = drive.directory.path();
    fs::create_symlink("SUB/TARGET.TXT", root / "TOFILE.TXT");
    fs::create_symlink("SUB/HIDDEN.TXT", root / "TOHID.TXT");  // hidden by its target
    fs::create_symlink("SUB", root / "TODIR");
    fs::create_symlink(outside.path() / "SECRET.TXT", root / "OUT.TXT");
    fs::create_symlink("MISSING.TXT", root / "DANGLE.TXT");

    EXPECT_TRUE(drive.dos->remove_matching("*.*"));
    EXPECT_EQ(host_entries(root),
              (std::set<std::string>{"hid.txt", "sys.txt", ".profile", "SUB", "TOHID.TXT", "TODIR",
                                     "OUT.TXT", "DANGLE.TXT"}));
    EXPECT_EQ(host_entries(root / "SUB"), (std::set<std::string>{"TARGET.TXT", "HIDDEN.TXT"}));
    EXPECT_EQ(outside.read_file("SECRET.TXT"), "secret");
}

TEST(DosDelete, AnswersWhenNothingGoes) {
    struct Case {
        const char* pattern;
        DosError error;
    };
    const Case cases[] = {
        {"*.doc", DosError::no_more_files},
        {"hid.txt", DosError::no_more_files},  // hidden: a search for plain files skips it
        {"dir", DosError::no_more_files},      // a directory is no plain file
        {"nodir\\*.*", DosError::path_not_found},
        {"c:\\", DosError::no_more_files},
        {"nul", DosError::access_denied},  // a device is found, but is no file
        {"ro.txt", DosError::access_denied},
        {"q:*.*", DosError::invalid_drive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        TestDrive drive;
        drive.directory.write_file("hid.txt", "");
        drive.directory.write_file("ro.txt", "");
        fs::create_directory(drive.host_path("DIR"));
        fs::permissions(drive.host_path("ro.txt"), fs::perms::owner_write,
                        fs::perm_options::remove);
        if (!store_attribute(drive.host_path("hid.txt"), "0x2")) {
            GTEST_SKIP() << "no extended attributes on the temporary directory";
        }
        DosStatus removed = drive.dos->remove_matching(c.pattern);
        ASSERT_FALSE(removed);
        EXPECT_EQ(removed.error(), c.error);
        EXPECT_EQ(host_entries(drive.directory.path()),
                  (std::set<std::string>{"hid.txt", "ro.txt", "DIR"}));
    }
}

// After a deletion the next search shows what the host has: the names deleted are gone from
// the listing, and after many deletes a file the host made at once after them is there (one
// delete keeps the listing up to date in place, as a lone remove does).
TEST(DosDelete, TheNextSearchSeesWhatTheHostHasNow) {
    const struct {
        const char* pattern;
        bool host_adds;
        std::vector<std::string> left;
    } cases[] = {
        {"a.txt", false, {"B.TXT", "C.TXT", "KEEP.DOC"}},
        {"*.txt", true, {"KEEP.DOC", "NEW.DAT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        TestDrive drive;
        for (const char* name : {"a.txt", "b.txt", "c.txt", "keep.doc"}) {
            drive.directory.write_file(name, "");
        }
        ASSERT_EQ(find_names(*drive.dos, "*.*").size(), 4U);
        ASSERT_TRUE(drive.dos->remove_matching(c.pattern));
        if (c.host_adds) {
            drive.directory.write_file("new.dat", "");
        }
        EXPECT_EQ(find_names(*drive.dos, "*.*"), c.left);
    }
}

}  // namespace
}  // namespace ondrel::platform
