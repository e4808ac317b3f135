// The file services keep a directory open between calls for short lookups: what a search and a
// delete see must still be what the host has at the path now (a directory replaced on the
// host, hidden and system bits stored on the entries), and a delete goes in that directory.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_names.hpp"
#include "platform/host/files/host_dos_file_system.hpp"
#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

using testing::find_names;
using testing::TestDrive;

TEST(DosDirectoryReuse, ADirectoryReplacedOnTheHostIsTheOneSearchedAndDeletedIn) {
    TestDrive drive;
    std::filesystem::create_directory(drive.host_path("sub"));
    drive.directory.write_file("sub/old.txt", "");
    ASSERT_EQ(find_names(*drive.dos, "SUB\\*.*", 0), (std::vector<std::string>{"OLD.TXT"}));

    // Another directory takes the path; the first lives on under another name.
    std::filesystem::rename(drive.host_path("sub"), drive.host_path("moved"));
    std::filesystem::create_directory(drive.host_path("sub"));
    drive.directory.write_file("sub/new.txt", "");
    drive.directory.write_file("sub/old.txt", "");
    EXPECT_EQ(find_names(*drive.dos, "SUB\\*.*", 0),
              (std::vector<std::string>{"NEW.TXT", "OLD.TXT"}));
    EXPECT_TRUE(drive.dos->remove("SUB\\OLD.TXT"));
    EXPECT_FALSE(drive.directory.exists("sub/old.txt"));
    EXPECT_TRUE(drive.directory.exists("moved/old.txt"));
    EXPECT_EQ(find_names(*drive.dos, "SUB\\*.*", 0), (std::vector<std::string>{"NEW.TXT"}));
}

TEST(DosDirectoryReuse, StoredHiddenAndSystemBitsAreReadForEveryEntry) {
    TestDrive drive;
    const struct {
        const char* host;
        const char* stored;  // user.DOSATTRIB, or null
        std::uint8_t attribute;
    } cases[] = {
        {"plain.txt", nullptr, DosAttribute::archive},
        {"hid.txt", "0x22", DosAttribute::hidden | DosAttribute::archive},
        {"sys.txt", "0x4", DosAttribute::system},
        {"long hidden name.txt", "0x2", DosAttribute::hidden},
    };
    for (const auto& test : cases) {
        drive.directory.write_file(test.host, "");
        if (test.stored != nullptr &&
            ::setxattr(drive.host_path(test.host).c_str(), "user.DOSATTRIB", test.stored,
                       std::char_traits<char>::length(test.stored), 0) != 0) {
            GTEST_SKIP() << "no extended attributes on the temporary directory";
        }
    }
    FindState state;
    std::vector<std::pair<std::string, std::uint8_t>> found;
    for (DosResult<FindEntry> entry =
             drive.dos->find_first("*.*", DosAttribute::hidden | DosAttribute::system, state);
         entry; entry = drive.dos->find_next(state)) {
        found.emplace_back(entry->name, entry->attribute.raw());
    }
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::uint8_t>>{
                         {"HID.TXT", cases[1].attribute},
                         {"LONGHI~1.TXT", cases[3].attribute},
                         {"PLAIN.TXT", cases[0].attribute},
                         {"SYS.TXT", cases[2].attribute},
                     }));
    // A search for plain files passes the hidden and system ones over; del *.* leaves them.
    EXPECT_EQ(find_names(*drive.dos, "*.*", 0), (std::vector<std::string>{"PLAIN.TXT"}));
}

// Stored attributes read right in every mix: runs of files that all carry one (a Samba
// share), files without one among them, a value too long for any known form, in a
// directory large enough that they are read on other threads.
TEST(DosDirectoryReuse, StoredAttributesOfLongRunsOfFilesThatAllCarryOne) {
    TestDrive drive;
    constexpr int count = 900;
    std::vector<std::string> shown;
    for (int i = 0; i < count; ++i) {
        const std::string host = "f" + std::to_string(i) + ".dat";
        drive.directory.write_file(host, "");
        // Two of three are hidden; every tenth has no stored attribute.
        const char* stored = i % 10 == 0 ? nullptr : i % 3 != 0 ? "0x22" : "0x20";
        if (stored != nullptr && ::setxattr(drive.host_path(host).c_str(), "user.DOSATTRIB", stored,
                                            std::char_traits<char>::length(stored), 0) != 0) {
            GTEST_SKIP() << "no extended attributes on the temporary directory";
        }
        if (stored == nullptr || i % 3 == 0) {
            shown.push_back("F" + std::to_string(i) + ".DAT");
        }
    }
    // A value longer than any form: the kernel says it does not fit, the file reads as
    // having none (archive, shown).
    drive.directory.write_file("long.dat", "");
    const std::string long_value(300, 'x');
    ASSERT_EQ(::setxattr(drive.host_path("long.dat").c_str(), "user.DOSATTRIB", long_value.data(),
                         long_value.size(), 0),
              0);
    shown.push_back("LONG.DAT");
    std::sort(shown.begin(), shown.end(), [](const std::string& a, const std::string& b) {
        return dos_directory_form(a) < dos_directory_form(b);
    });
    // A listing of names reads the directory with the stored attributes alone; a full search
    // of a new run reads it with everything.
    std::vector<std::string> listed;
    ASSERT_TRUE(drive.dos->list_names(
        "*.*", 0, [&](std::string_view name, bool) { listed.emplace_back(name); }));
    EXPECT_EQ(listed, shown);
    drive.restart();
    EXPECT_EQ(find_names(*drive.dos, "*.*", 0), shown);
    FindState state;
    DosResult<FindEntry> hidden = drive.dos->find_first("F1.DAT", DosAttribute::hidden, state);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->attribute.raw(), DosAttribute::hidden | DosAttribute::archive);
}

TEST(DosDirectoryReuse, ALargeDirectorySearchedAgainShowsTheEntriesAsTheyAreNow) {
    // Large enough that its entries are described while it is read; the second and third
    // searches find the listing unchanged and must still ask the host about every entry.
    TestDrive drive;
    constexpr int count = 3000;
    for (int i = 0; i < count; ++i) {
        drive.directory.write_file("file " + std::to_string(i) + ".dat", "");
    }
    drive.directory.write_file("watched.txt", "");
    auto attribute_of_watched = [&] {
        FindState state;
        int seen = 0;
        std::uint8_t attribute = 0xFF;
        for (DosResult<FindEntry> entry =
                 drive.dos->find_first("*.*", DosAttribute::hidden | DosAttribute::system, state);
             entry; entry = drive.dos->find_next(state)) {
            ++seen;
            if (entry->name == "WATCHED.TXT") {
                attribute = entry->attribute.raw();
            }
        }
        EXPECT_EQ(seen, count + 1);
        return attribute;
    };
    EXPECT_EQ(attribute_of_watched(), DosAttribute::archive);
    // Neither change touches the directory itself.
    std::filesystem::permissions(drive.host_path("watched.txt"),
                                 std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_EQ(attribute_of_watched(), DosAttribute::archive | DosAttribute::read_only);
    if (::setxattr(drive.host_path("watched.txt").c_str(), "user.DOSATTRIB", "0x2", 3, 0) != 0) {
        GTEST_SKIP() << "no extended attributes on the temporary directory";
    }
    EXPECT_EQ(attribute_of_watched(), DosAttribute::hidden | DosAttribute::read_only);
}

}  // namespace
}  // namespace ondrel::platform
