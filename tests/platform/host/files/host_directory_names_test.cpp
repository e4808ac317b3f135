// A search for a listing of names asks the host only for each entry's stored attribute: it
// must still hide what is hidden or system, follow links that stay inside the drive (taking
// the attribute of what they lead to) and leave out those that leave it; and a full search
// made after it must report the entries' real read-only bits, sizes and times, never the
// blanks of the names search.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/files/host_dos_file_system.hpp"
#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

using testing::TestDrive;
using Found = std::vector<std::pair<std::string, std::uint8_t>>;

// Each entry with its attribute; a listing of names gives each only its directory bit.
Found find_all(DosFileSystem& dos, bool names_only, std::uint8_t mask) {
    Found found;
    if (names_only) {
        dos.list_names("*.*", mask, [&](std::string_view name, bool is_directory) {
            found.emplace_back(name, is_directory ? DosAttribute::directory : 0);
        });
        return found;
    }
    FindState state;
    for (DosResult<FindEntry> entry = dos.find_first("*.*", mask, state); entry;
         entry = dos.find_next(state)) {
        found.emplace_back(entry->name, entry->attribute.raw());
    }
    return found;
}

// The same with only the directory bit of each attribute, as a listing of names shows it.
Found kinds_of(const Found& found) {
    Found kinds;
    for (const auto& [name, bits] : found) {
        kinds.emplace_back(name, bits & DosAttribute::directory);
    }
    return kinds;
}

bool store_attribute(const std::string& path, const char* value) {
    return ::setxattr(path.c_str(), "user.DOSATTRIB", value, std::char_traits<char>::length(value),
                      0) == 0;
}

// A drive with a hidden file, a dot name, a hidden directory, links inside and outside the
// drive, and filler names so that the directory is large enough to be described while it is
// read (filler = 0 keeps it small).
void fill_drive(TestDrive& drive, int filler) {
    for (int i = 0; i < filler; ++i) {
        drive.directory.write_file("zz" + std::to_string(i) + ".dat", "");
    }
    drive.directory.write_file("plain.txt", "four");
    drive.directory.write_file("hid.txt", "");
    drive.directory.write_file(".dotted", "");
    std::filesystem::create_directory(drive.host_path("shown"));
    std::filesystem::create_directory(drive.host_path("secret"));
    std::filesystem::create_symlink("plain.txt", drive.host_path("tofile"));
    std::filesystem::create_symlink("shown", drive.host_path("todir"));
    std::filesystem::create_symlink("secret", drive.host_path("tohidden"));
    std::filesystem::create_symlink(std::filesystem::temp_directory_path(),
                                    drive.host_path("outside"));
    std::filesystem::create_symlink("nowhere", drive.host_path("dangling"));
}

Found without_filler(const Found& found) {
    Found kept;
    for (const auto& entry : found) {
        if (entry.first.rfind("ZZ", 0) != 0) {
            kept.push_back(entry);
        }
    }
    return kept;
}

TEST(DosFindNames, ListingOfNamesHidesAndFollowsLinksAsAFullSearchDoes) {
    for (int filler : {0, 2500}) {
        SCOPED_TRACE(filler);
        TestDrive drive;
        fill_drive(drive, filler);
        if (!store_attribute(drive.host_path("hid.txt"), "0x22") ||
            !store_attribute(drive.host_path("secret"), "0x12")) {
            GTEST_SKIP() << "no extended attributes on the temporary directory";
        }
        const Found expected = {
            {"PLAIN.TXT", 0},
            {"SHOWN", DosAttribute::directory},
            {"TODIR", DosAttribute::directory},
            {"TOFILE", 0},
        };
        // First on a directory read for the names search, then on its cached listing.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            Found names = find_all(*drive.dos, true, DosAttribute::directory);
            EXPECT_EQ(without_filler(names), expected);
            if (filler != 0) {
                EXPECT_EQ(names.size(), expected.size() + filler);
            }
        }
        // Hidden and system entries come when asked for; the link takes its target's bits, as
        // a full search shows them.
        const std::uint8_t all =
            DosAttribute::directory | DosAttribute::hidden | DosAttribute::system;
        const Found everything = without_filler(find_all(*drive.dos, false, all));
        EXPECT_EQ(without_filler(find_all(*drive.dos, true, all)), kinds_of(everything));
        EXPECT_EQ(everything, (Found{
                                  {"DOTTED~1", DosAttribute::hidden | DosAttribute::archive},
                                  {"HID.TXT", DosAttribute::hidden | DosAttribute::archive},
                                  {"PLAIN.TXT", DosAttribute::archive},
                                  {"SECRET", DosAttribute::hidden | DosAttribute::directory},
                                  {"SHOWN", DosAttribute::directory},
                                  {"TODIR", DosAttribute::directory},
                                  {"TOFILE", DosAttribute::archive},
                                  {"TOHIDDEN", DosAttribute::hidden | DosAttribute::directory},
                              }));
    }
}

TEST(DosFindNames, AFullSearchAfterANamesSearchHasTheRealFacts) {
    for (int filler : {0, 2500}) {
        SCOPED_TRACE(filler);
        TestDrive drive;
        fill_drive(drive, filler);
        std::filesystem::permissions(drive.host_path("plain.txt"),
                                     std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::remove);
        // A names search of the one name finds it as a file.
        Found named;
        ASSERT_TRUE(drive.dos->list_names("PLAIN.TXT", 0, [&](std::string_view name, bool dir) {
            named.emplace_back(name, dir ? 1 : 0);
        }));
        EXPECT_EQ(named, (Found{{"PLAIN.TXT", 0}}));
        // Both orders: a names search over every name (which reads a large directory with
        // only the stored attributes), then a full one on the same listing.
        for (bool names_first : {true, false}) {
            SCOPED_TRACE(names_first);
            if (names_first) {
                // A new entry makes the names search read the directory again.
                drive.directory.write_file("new.txt", "");
                find_all(*drive.dos, true, 0);
            }
            FindState state;
            bool seen = false;
            for (DosResult<FindEntry> entry = drive.dos->find_first("*.*", 0, state); entry;
                 entry = drive.dos->find_next(state)) {
                if (entry->name == "PLAIN.TXT") {
                    seen = true;
                    EXPECT_EQ(entry->attribute.raw(),
                              DosAttribute::archive | DosAttribute::read_only);
                    EXPECT_EQ(entry->size, 4U);
                    EXPECT_NE(entry->date, 0U);
                }
            }
            EXPECT_TRUE(seen);
        }
    }
}

}  // namespace
}  // namespace ondrel::platform
