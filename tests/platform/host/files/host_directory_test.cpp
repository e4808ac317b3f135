// DOS find first/next and the attribute query on a temporary drive: dots first and DOS name
// order, sizes, times and attributes, aliases for host names that are no DOS names, and a
// listing that stays in order under the program's own changes and at 100,000 entries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dos_names.hpp"
#include "platform/host/files/host_dos_file_system.hpp"
#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

using testing::dos_contents;
using testing::find_names;
using testing::TemporaryDirectory;
using testing::TestDrive;

TEST(DosDirectory, FindListsDotsFirstThenDosNameOrder) {
    TestDrive drive;
    for (const char* name : {"sub/zeta.txt", "sub/Alpha", "sub/b.c", "sub/a.txt", "sub/a!.txt"}) {
        drive.directory.write_file(name, "");
    }
    std::filesystem::create_directory(drive.host_path("sub/dir"));
    EXPECT_EQ(find_names(*drive.dos, "sub\\*.*"),
              (std::vector<std::string>{".", "..", "A.TXT", "A!.TXT", "ALPHA", "B.C", "DIR",
                                        "ZETA.TXT"}));
    // Without the directory bit: files only, no dots.
    EXPECT_EQ(find_names(*drive.dos, "sub\\*.*", 0),
              (std::vector<std::string>{"A.TXT", "A!.TXT", "ALPHA", "B.C", "ZETA.TXT"}));
    EXPECT_EQ(find_names(*drive.dos, "sub\\*"),
              (std::vector<std::string>{".", "..", "ALPHA", "DIR"}));
    EXPECT_EQ(find_names(*drive.dos, "sub\\a?.txt"), (std::vector<std::string>{"A.TXT", "A!.TXT"}));
    // The root has no "." or "..".
    EXPECT_EQ(find_names(*drive.dos, "*.*"), (std::vector<std::string>{"SUB"}));
}

TEST(DosDirectory, FindReportsSizeTimeAndAttribute) {
    TestDrive drive;
    drive.directory.write_file("f.txt", "12345");
    struct tm stamp {};
    stamp.tm_year = 2001 - 1900;
    stamp.tm_mon = 6;
    stamp.tm_mday = 15;
    stamp.tm_hour = 13;
    stamp.tm_min = 45;
    stamp.tm_sec = 31;
    stamp.tm_isdst = -1;
    auto when = std::chrono::system_clock::from_time_t(std::mktime(&stamp));
    std::filesystem::last_write_time(
        drive.host_path("f.txt"),
        std::filesystem::file_time_type::clock::now() + (when - std::chrono::system_clock::now()));
    FindState state;
    DosResult<FindEntry> entry = drive.dos->find_first("F.TXT", 0, state);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->size, 5U);
    EXPECT_EQ(entry->attribute.raw(), DosAttribute::archive);
    EXPECT_EQ(entry->date, ((2001 - 1980) << 9) | (7 << 5) | 15);
    EXPECT_EQ(entry->time, (13 << 11) | (45 << 5) | 15);
    // Before 1980 the stamp is 1980-01-01 00:00.
    std::filesystem::last_write_time(
        drive.host_path("f.txt"),
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 60));
    entry = drive.dos->find_first("F.TXT", 0, state);
    EXPECT_EQ(entry->date, (1 << 5) | 1);
    EXPECT_EQ(entry->time, 0);
    // Beyond 4 GiB (a sparse file): the largest size DOS can hold, and no position past it.
    std::filesystem::resize_file(drive.host_path("f.txt"), 5ULL << 30);
    EXPECT_EQ(drive.dos->find_first("F.TXT", 0, state)->size, 0xFFFFFFFFU);
    Handle big = *drive.dos->open("F.TXT", AccessMode::read_only);
    EXPECT_EQ(drive.dos->seek(big, 0, SeekOrigin::end).error(), DosError::invalid_function);
    EXPECT_EQ(*drive.dos->seek(big, -1, SeekOrigin::start), 0xFFFFFFFFU);  // unsigned from 0
    drive.dos->close(big);
}

TEST(DosDirectory, HostNamesThatAreNoDosNamesGetAliases) {
    TestDrive drive;
    const struct {
        const char* host;
        const char* dos;
    } cases[] = {
        {"README.TXT", "README.TXT"},
        {"readme.txt", "README~1.TXT"},  // the case twin that sorts after
        // Upper-case names: their own spelling when they are 8.3 names and no device's.
        {"NOTES_2.TXT", "NOTES_2.TXT"},
        {"X.Y_Z", "X.Y_Z"},
        {"AUX", "AUX~1"},
        {"COM1.TXT", "COM1~1.TXT"},
        {"ABCDEFGHI.TXT", "ABCDEF~1.TXT"},
        {"ABC.TEXT", "ABC~1.TEX"},
        {"ABC.", "ABC~1"},
        {"Program Files", "PROGRA~1"},
        {"archive.tar.gz", "ARCHIV~1.GZ"},
        {"hot+cold", "HOT_CO~1"},
        {".profile", "PROFIL~1"},
        {"x\xFFy.txt", "X_Y~1.TXT"},
        {"prn.txt", "PRN~1.TXT"},
        {"longname1.txt", "LONGNA~2.TXT"},
        {"LONGNA~1.TXT", "LONGNA~1.TXT"},  // a real name is never taken by an alias
        {"caf\xC3\xA9.txt", "CAFE.TXT"},
        {"my notes.txt", "MY NOTES.TXT"},  // as this layer creates "MY NOTES.TXT"
        {"my long notes.txt", "MYLONG~1.TXT"},
        {"0123456789012345678901234567890123456789012345678901234567890123456789012345678901"
         "2345678901234567890123456789012345678901234567890123456789012345678901234567890123"
         "456789012345678901234567890123456789012345678901234567890123456789012345.data",
         "012345~1.DAT"},
    };
    for (const auto& test : cases) {
        drive.directory.write_file(test.host, test.host);
    }
    std::set<std::string> listed;
    for (const std::string& name : find_names(*drive.dos, "*.*")) {
        listed.insert(name);
    }
    for (const auto& test : cases) {
        SCOPED_TRACE(test.host);
        EXPECT_EQ(listed.count(test.dos), 1U);
        // Every service takes the alias, in any case, and reaches that host file.
        EXPECT_EQ(dos_contents(*drive.dos, dos_upper(test.dos)), test.host);
        std::string lower = test.dos;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(dos_contents(*drive.dos, lower), test.host);
    }
    EXPECT_EQ(listed.size(), std::size(cases));
    // A dot name reads as hidden.
    EXPECT_EQ(drive.dos->get_attribute("PROFIL~1")->raw(),
              DosAttribute::hidden | DosAttribute::archive);
    // Another run over the same directory issues the same aliases.
    drive.restart();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.host);
        EXPECT_EQ(dos_contents(*drive.dos, test.dos), test.host);
    }
}

TEST(DosDirectory, AnAliasPassesOverARealNameAlsoWhereNoNameIsInAnotherCase) {
    TestDrive drive;
    // Upper-case names only: real names with a "~" and long names whose first alias they are.
    const struct {
        const char* host;
        const char* dos;
    } cases[] = {
        {"LONGNA~1.TXT", "LONGNA~1.TXT"}, {"LONGNAME1.TXT", "LONGNA~2.TXT"},
        {"ABCDEF~1", "ABCDEF~1"},         {"ABCDEFGHIJ", "ABCDEF~2"},
        {"PLAIN.TXT", "PLAIN.TXT"},
    };
    for (const auto& test : cases) {
        drive.directory.write_file(test.host, test.host);
    }
    const std::vector<std::string> names = find_names(*drive.dos, "*.*");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), std::size(cases));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.host);
        EXPECT_EQ(std::count(names.begin(), names.end(), test.dos), 1);
        EXPECT_EQ(dos_contents(*drive.dos, test.dos), test.host);
    }
}

TEST(DosDirectory, AnAliasNeverComesToMeanAnotherFile) {
    TestDrive drive;
    drive.directory.write_file("longname_b.txt", "b");
    drive.directory.write_file("longname_c.txt", "c");
    EXPECT_EQ(dos_contents(*drive.dos, "LONGNA~1.TXT"), "b");
    EXPECT_EQ(dos_contents(*drive.dos, "LONGNA~2.TXT"), "c");
    // The first vanishes on the host and a new name sorts before the second: the second
    // keeps its alias and the freed one is not handed to the newcomer.
    std::filesystem::remove(drive.host_path("longname_b.txt"));
    drive.directory.write_file("longname_a.txt", "a");
    EXPECT_EQ(dos_contents(*drive.dos, "LONGNA~2.TXT"), "c");
    EXPECT_EQ(dos_contents(*drive.dos, "LONGNA~3.TXT"), "a");
    EXPECT_EQ(drive.dos->remove("LONGNA~1.TXT").error(), DosError::file_not_found);
    EXPECT_TRUE(drive.directory.exists("longname_a.txt"));
    // Our own changes keep every other alias where it is.
    ASSERT_TRUE(drive.dos->remove("LONGNA~2.TXT"));
    EXPECT_FALSE(drive.directory.exists("longname_c.txt"));
    EXPECT_EQ(dos_contents(*drive.dos, "LONGNA~3.TXT"), "a");
}

TEST(DosDirectory, EntriesThatVanishAfterFindFirstAreNotFound) {
    TestDrive drive;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        drive.directory.write_file(name, "");
    }
    FindState state;
    DosResult<FindEntry> first = drive.dos->find_first("*.TXT", 0, state);
    ASSERT_TRUE(first);
    std::filesystem::remove(drive.host_path("b.txt"));
    std::vector<FindEntry> found{*first};
    for (DosResult<FindEntry> next = drive.dos->find_next(state); next;
         next = drive.dos->find_next(state)) {
        found.push_back(*next);
    }
    std::vector<std::string> failures;
    for (const FindEntry& entry : found) {
        DosStatus status = drive.dos->remove(entry.name);
        if (!status) {
            failures.push_back(entry.name + " " + std::to_string(int(status.error())));
        }
    }
    EXPECT_EQ(failures, (std::vector<std::string>{"B.TXT 2"}));
    EXPECT_TRUE(std::filesystem::is_empty(drive.directory.path()));
}

// Our own creates, deletes and renames change a cached listing in place: hundreds of them,
// in no particular order and with names coming back, leave it in DOS name order with every
// name leading to its own file, as a fresh read of the directory shows it.
TEST(DosDirectory, OwnChangesKeepTheListingInOrder) {
    TestDrive drive;
    drive.directory.write_file("kept.txt", "kept");
    std::set<std::string> model = {"KEPT.TXT"};
    auto create = [&](const std::string& name) {
        DosResult<Handle> handle = drive.dos->create(name, DosAttribute(0));
        ASSERT_TRUE(handle) << name;
        ASSERT_TRUE(drive.dos->write(
            *handle, std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size())));
        ASSERT_TRUE(drive.dos->close(*handle));
        model.insert(name);
    };
    auto listed_as_modelled = [&] {
        std::vector<std::string> names = find_names(*drive.dos, "*.*");
        EXPECT_EQ(names, std::vector<std::string>(model.begin(), model.end()));
        for (const std::string& name : model) {
            EXPECT_EQ(dos_contents(*drive.dos, name), name == "KEPT.TXT" ? "kept" : name) << name;
        }
    };
    ASSERT_EQ(find_names(*drive.dos, "*.*").size(), 1U);  // the listing is cached from here
    // A stride through the numbers puts the names in no order.
    auto name_of = [](int i) { return "N" + std::to_string((i * 37) % 300) + ".DAT"; };
    for (int i = 0; i < 300; ++i) {
        create(name_of(i));
    }
    listed_as_modelled();
    for (int i = 0; i < 300; i += 2) {
        ASSERT_TRUE(drive.dos->remove(name_of(i)));
        model.erase(name_of(i));
    }
    listed_as_modelled();
    for (int i = 0; i < 300; i += 4) {
        create(name_of(i));  // back under a name removed before
    }
    for (int i = 1; i < 300; i += 6) {
        const std::string to = "R" + std::to_string(i) + ".DAT";
        ASSERT_TRUE(drive.dos->rename(name_of(i), to));
        model.erase(name_of(i));
        model.insert(to);
        // The file's contents came along under its new name.
        EXPECT_EQ(dos_contents(*drive.dos, to), name_of(i));
        model.erase(to);
        ASSERT_TRUE(drive.dos->remove(to));
    }
    listed_as_modelled();
    EXPECT_EQ(drive.dos->remove("N1.DAT").error(), DosError::file_not_found);
    // The host agrees: a new run reads the directory afresh and lists the same names.
    drive.restart();
    listed_as_modelled();
}

// A fresh read of hundreds of names that differ in one or two of the eleven places of the
// name and extension, and of names padded short, lists them in the order of their DOS forms.
TEST(DosDirectory, FreshReadOrdersByEveryPlaceOfTheName) {
    TestDrive drive;
    const std::string base = "MMMMMMMMMMM";  // the eleven places of the form
    constexpr std::string_view letters = "$0Z";
    auto host_name_of = [](const std::string& form) {
        std::string name = form.substr(0, form.find_last_not_of(' ', 7) + 1);
        if (const std::size_t end = form.find_last_not_of(' '); end >= 8) {
            name += '.' + form.substr(8, end - 7);
        }
        return name;
    };
    std::set<std::string> forms;
    for (std::size_t p = 0; p < 11; ++p) {
        for (std::size_t q = p + 1; q < 11; ++q) {
            for (const char a : letters) {
                for (const char b : letters) {
                    std::string form = base;
                    form[p] = a;
                    form[q] = b;
                    forms.insert(form);
                }
            }
        }
    }
    for (std::size_t name_length = 1; name_length <= 8; ++name_length) {
        for (std::size_t extension_length = 0; extension_length <= 3; ++extension_length) {
            std::string form = base;
            std::fill(form.begin() + static_cast<std::ptrdiff_t>(name_length), form.begin() + 8,
                      ' ');
            std::fill(form.begin() + static_cast<std::ptrdiff_t>(8 + extension_length), form.end(),
                      ' ');
            forms.insert(form);
        }
    }
    // Made in no order, so that the order the host lists them in tells nothing.
    std::vector<std::string> made(forms.begin(), forms.end());
    std::shuffle(made.begin(), made.end(), std::mt19937(7));
    for (const std::string& form : made) {
        drive.directory.write_file(host_name_of(form), "");
    }
    std::vector<std::string> expected;
    for (const std::string& form : forms) {  // in form order
        expected.push_back(host_name_of(form));
    }
    EXPECT_EQ(find_names(*drive.dos, "*.*", 0), expected);
}

TEST(DosDirectory, AttributesOfEntries) {
    TestDrive drive;
    drive.directory.write_file("plain.txt", "");
    drive.directory.write_file("locked.txt", "");
    std::filesystem::permissions(drive.host_path("locked.txt"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    std::filesystem::create_directory(drive.host_path("dir"));
    const struct {
        const char* path;
        DosError error;
        std::uint8_t attribute;
    } cases[] = {
        {"plain.txt", DosError::none, DosAttribute::archive},
        {"LOCKED.TXT", DosError::none, DosAttribute::archive | DosAttribute::read_only},
        {"dir", DosError::none, DosAttribute::directory},
        {"con", DosError::none, DosAttribute::device},
        {"missing", DosError::file_not_found, 0},
        {"nodir\\x", DosError::path_not_found, 0},
        {"p*.txt", DosError::file_not_found, 0},
        {"q:x", DosError::invalid_drive, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        DosResult<DosAttribute> attribute = drive.dos->get_attribute(test.path);
        EXPECT_EQ(attribute.error(), test.error);
        if (attribute) {
            EXPECT_EQ(attribute->raw(), test.attribute);
        }
    }
}

// A directory for many files: in memory (tmpfs) where the host has one, as creating 100,000
// files on a disk costs seconds of the kernel's time.
class ScratchDirectory {
  public:
    ScratchDirectory() {
        std::filesystem::path parent = "/dev/shm";
        if (::access(parent.c_str(), W_OK) != 0) {
            parent = std::filesystem::temp_directory_path();
        }
        std::string pattern = (parent / "ondrel-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

TEST(DosDirectory, AHundredThousandEntries) {
    ScratchDirectory scratch;
    ASSERT_FALSE(scratch.path().empty());
    TestDrive drive({{'D', scratch.path().string()}});
    ASSERT_TRUE(drive.dos->change_directory("D:\\"));
    constexpr int count = 100000;
    std::vector<std::string> host_names;
    for (int i = 0; i < count; ++i) {
        // Long names: every one needs an alias of the same basis.
        host_names.push_back("longfilename" + std::to_string(i) + ".text");
        std::string path = (scratch.path() / host_names.back()).string();
        ASSERT_EQ(::mknod(path.c_str(), S_IFREG | 0644, 0), 0);
    }
    std::vector<std::string> names = find_names(*drive.dos, "D:*.*", 0);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(count));
    std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), names.size());
    // Aliases follow the sorted host names: the n-th gets ~n.
    std::sort(host_names.begin(), host_names.end());
    for (std::size_t n = 1; n <= host_names.size(); n += 997) {
        std::string alias =
            alias_with_tail(alias_basis(host_names[n - 1]), static_cast<unsigned>(n));
        SCOPED_TRACE(alias);
        EXPECT_EQ(parse_dos_component(alias).name, alias);  // a name a user can type
        ASSERT_EQ(distinct.count(alias), 1U);
        // Deleting through the alias removes exactly the host file it was shown for.
        ASSERT_TRUE(drive.dos->remove("D:" + alias));
        EXPECT_FALSE(std::filesystem::exists(scratch.path() / host_names[n - 1]));
        EXPECT_TRUE(std::filesystem::exists(scratch.path() / host_names[n]));
    }
}

}  // namespace
}  // namespace ondrel::platform
