// Deleting into the trash: the freedesktop.org layout (files/ and info/NAME.trashinfo with the
// original path and the time), names kept apart when the trash holds one already, the trash at
// the top of another mount chosen as the layout says, and the DOS side seeing exactly what a
// delete without the trash shows: the same files gone, the same answers; a trash that cannot
// take a file refuses the delete and loses nothing.
#include "platform/host/files/trash.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "platform/host/files/host_dos_file_system.hpp"
#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;
using testing::TestDrive;

// Names of what lies directly in the directory, without descending. A missing directory, or a path
// that is no directory, gives an empty set, where the iterator would throw; the set makes the
// order of the listing irrelevant to a comparison.
std::set<std::string> host_entries(const fs::path& directory) {
    std::set<std::string> names;
    if (!fs::is_directory(directory)) {
        return names;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The returned UniqueFd owns the descriptor, while the calls under test take the bare number from
// get(), so the caller has to keep the object alive across them. A failed open is not reported
// here; it shows up in the assertion on the call that uses it.
UniqueFd open_directory(const fs::path& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Two files of one name come from different directories, so they meet only in the trash: the first
// keeps "report one.txt", the second becomes "report one.txt.2", and each info file follows the
// name used in files/.
TEST(Trash, ADeletedFileGoesToFilesWithItsInfoBeside) {
    TemporaryDirectory data;
    TemporaryDirectory place;
    place.write_file("report one.txt", "kept words");
    place.write_file("SUB/report one.txt", "second");
    const Trash trash((data.path() / "Trash").string());
    UniqueFd top = open_directory(place.path());
    UniqueFd sub = open_directory(place.path() / "SUB");
    // put() is given the directory both as a descriptor and as text. Resolving links in the
    // temporary path first makes the text comparable with the Path line checked below.
    const std::string place_path = fs::canonical(place.path()).string();
    ASSERT_EQ(trash.put(top.get(), place_path, "report one.txt"), 0);
    ASSERT_EQ(trash.put(sub.get(), place_path + "/SUB", "report one.txt"), 0);

    const fs::path files = data.path() / "Trash" / "files";
    const fs::path info = data.path() / "Trash" / "info";
    // The moved file is gone from its place, while the directory SUB stays although its one file
    // has left it.
    EXPECT_EQ(host_entries(place.path()), (std::set<std::string>{"SUB"}));
    EXPECT_EQ(host_entries(files), (std::set<std::string>{"report one.txt", "report one.txt.2"}));
    EXPECT_EQ(host_entries(info),
              (std::set<std::string>{"report one.txt.trashinfo", "report one.txt.2.trashinfo"}));
    EXPECT_EQ(data.read_file("Trash/files/report one.txt"), "kept words");
    // regex_match has to cover the whole text, and the dot does not match a line break, so an
    // extra line, a missing final newline or a path broken over two lines fails. Group 1 is the
    // path as written, still escaped.
    const std::regex form(
        "\\[Trash Info\\]\nPath=(.*)\nDeletionDate=(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)\n");
    std::smatch match;
    const std::string second = data.read_file("Trash/info/report one.txt.2.trashinfo");
    ASSERT_TRUE(std::regex_match(second, match, form)) << second;
    // The path ends in the name the file had before the delete, not in the ".2" name it bears in
    // the trash; a restore depends on that. The space is written as %20.
    EXPECT_EQ(match[1].str(), fs::canonical(place.path()).string() + "/SUB/report%20one.txt");
    EXPECT_EQ(fs::status(files).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Trash, ANameTooLongForItsInfoIsKeptShorter) {
    TemporaryDirectory data;
    TemporaryDirectory place;
    // 250 bytes: the name fits a directory entry, the name and ".trashinfo" do not, and the
    // cut would fall inside the two-byte letter after the n's.
    const std::string letters(244, 'n');
    // The name is 244 + 2 + 4 = 250 bytes, and ".trashinfo" adds 10, making 260 where an entry
    // holds 255. Room for the stem is 245 bytes, which would keep the first byte of the two-byte
    // letter and drop the second, so the cut goes back to 244.
    const std::string name = letters + "\xc3\xa9.txt";
    place.write_file(name, "long");
    UniqueFd top = open_directory(place.path());
    const std::string place_path = fs::canonical(place.path()).string();
    ASSERT_EQ(Trash((data.path() / "Trash").string()).put(top.get(), place_path, name), 0);
    EXPECT_FALSE(place.exists(name));
    EXPECT_EQ(data.read_file("Trash/files/" + letters), "long");
    const std::string info = data.read_file("Trash/info/" + letters + ".trashinfo");
    // Only the name inside the trash is shortened. The info still records the full original name,
    // with each byte of the two-byte letter escaped by itself.
    EXPECT_NE(info.find(letters + "%C3%A9.txt\n"), std::string::npos) << info;
}

TEST(Trash, InfoTextEscapesThePathAsAUri) {
    // The path handed in is already escaped and comes out unchanged: %20 does not become %2520.
    // The time is likewise copied as given, so the escaping has to be done before this call.
    EXPECT_EQ(trash_info_text("/home/u/a%20b.txt", "2027-01-03T14:30:00"),
              "[Trash Info]\nPath=/home/u/a%20b.txt\nDeletionDate=2027-01-03T14:30:00\n");
}

TEST(Trash, AMountsTopTrashIsChosenAsTheLayoutSays) {
    const uid_t uid = ::getuid();
    const std::string own = std::to_string(uid);
    struct Case {
        const char* name;
        int shared_mode;  // of .Trash; 0: none
        bool shared_is_link;
        bool own_is_link;
        std::string expected;  // the trash opened, below the top; empty: refused
    };
    // The first row meets the conditions for the shared .Trash. The next three each break one of
    // them and fall back to .Trash-uid; in the last the fallback is itself a link, which leaves
    // nothing to choose.
    const Case cases[] = {
        {"sticky .Trash: its own directory in it", 01777, false, false, ".Trash/" + own},
        {"no .Trash: .Trash-uid", 0, false, false, ".Trash-" + own},
        {".Trash without the sticky bit: .Trash-uid", 0777, false, false, ".Trash-" + own},
        {".Trash a link to a sticky directory: .Trash-uid", 01777, true, false, ".Trash-" + own},
        {".Trash-uid a link: refused", 0, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory top;
        TemporaryDirectory elsewhere;
        if (c.shared_mode != 0) {
            const fs::path shared =
                c.shared_is_link ? elsewhere.path() / "shared" : top.path() / ".Trash";
            // The directory is made first and given its mode by chmod, because creation is subject
            // to the umask and does not set the sticky bit that the cases differ in.
            fs::create_directory(shared);
            ::chmod(shared.c_str(), static_cast<mode_t>(c.shared_mode));
            // The link's target has mode 01777, exactly as in the first case, so being a link is
            // the one thing that can rule it out.
            if (c.shared_is_link) {
                fs::create_directory_symlink(shared, top.path() / ".Trash");
            }
        }
        if (c.own_is_link) {
            fs::create_directory_symlink(elsewhere.path(), top.path() / (".Trash-" + own));
        }
        UniqueFd top_fd = open_directory(top.path());
        HostOpen trash = topdir_trash(top_fd.get(), uid);
        // A refusal must also leave no trace: had the link been followed, files/ or another entry
        // could have appeared in the directory it points to.
        if (c.expected.empty()) {
            EXPECT_FALSE(trash.ok());
            EXPECT_TRUE(host_entries(elsewhere.path()).empty());
            continue;
        }
        ASSERT_TRUE(trash.ok()) << trash.error_number;
        struct stat opened {};
        struct stat expected {};
        ASSERT_EQ(::fstat(trash.fd.get(), &opened), 0);
        ASSERT_EQ(::stat((top.path() / c.expected).c_str(), &expected), 0);
        // Equal inode numbers show that the descriptor refers to the expected directory itself,
        // which a check that the path exists would not prove.
        EXPECT_EQ(opened.st_ino, expected.st_ino);
        EXPECT_EQ(expected.st_mode & 0777, 0700U);
    }
}

// The same files on two drives, one deleting into a trash: every answer and every file left
// the same.
TEST(Trash, TheDosSideSeesWhatDelShowsWithoutIt) {
    struct Case {
        const char* pattern;
    };
    // The patterns run in this order on the same two drives, so each meets what the earlier ones
    // left: "*.txt" takes a.txt and the long name, "keep.dat" takes the last plain file, and "*.*"
    // finds just what may not be deleted.
    const Case cases[] = {{"*.txt"},  {"keep.dat"},   {"ro.txt"}, {"hid.txt"}, {"sub"},
                          {"*.none"}, {"nodir\\*.*"}, {"nul"},    {"*.*"}};
    TemporaryDirectory data;
    TestDrive plain;
    TestDrive trashed;
    trashed.dos->use_trash(Trash((data.path() / "Trash").string()));
    // Both drives get identical contents, including a file without write permission and a hidden
    // one, so a difference in the later answers can come only from the trash.
    for (TestDrive* drive : {&plain, &trashed}) {
        drive->directory.write_file("a.txt", "a");
        drive->directory.write_file("long file name.txt", "b");
        drive->directory.write_file("keep.dat", "c");
        drive->directory.write_file("ro.txt", "d");
        drive->directory.write_file("hid.txt", "e");
        drive->directory.write_file("sub/inner.txt", "f");
        ::chmod(drive->host_path("ro.txt").c_str(), 0444);
        ::lsetxattr(drive->host_path("hid.txt").c_str(), "user.DOSATTRIB", "0x22", 4, 0);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const DosStatus without = plain.dos->remove_matching(c.pattern);
        const DosStatus with = trashed.dos->remove_matching(c.pattern);
        EXPECT_EQ(static_cast<bool>(with), static_cast<bool>(without));
        // The error codes are compared when both deletes failed, since a success has no error to
        // read; the line above has already caught one failing alone.
        if (!without && !with) {
            EXPECT_EQ(with.error(), without.error());
        }
        EXPECT_EQ(host_entries(trashed.directory.path()), host_entries(plain.directory.path()));
        EXPECT_EQ(testing::find_names(*trashed.dos, "*.*"), testing::find_names(*plain.dos, "*.*"));
    }
    // The trash holds exactly the three files that were deleted. ro.txt, hid.txt and the contents
    // of sub were spared by every pattern and must not turn up here.
    EXPECT_EQ(host_entries(data.path() / "Trash" / "files"),
              (std::set<std::string>{"a.txt", "long file name.txt", "keep.dat"}));
    EXPECT_EQ(host_entries(data.path() / "Trash" / "info"),
              (std::set<std::string>{"a.txt.trashinfo", "long file name.txt.trashinfo",
                                     "keep.dat.trashinfo"}));
}

TEST(Trash, ATrashThatCannotBeWrittenRefusesTheDeleteAndLosesNothing) {
    TemporaryDirectory data;
    // A regular file occupies the trash's path, so no directory can be made there, not even when
    // the tests run as root, whom permission bits would not stop.
    data.write_file("Trash", "a file where the trash should be");
    TestDrive drive;
    drive.dos->use_trash(Trash((data.path() / "Trash").string()));
    drive.directory.write_file("a.txt", "a");
    drive.directory.write_file("b.txt", "b");
    const DosStatus one = drive.dos->remove("a.txt");
    ASSERT_FALSE(one);
    EXPECT_EQ(one.error(), DosError::access_denied);
    // The wildcard delete has to refuse in the same way as the single one, and the listing below
    // shows that it did not remove a first match before failing.
    const DosStatus many = drive.dos->remove_matching("*.txt");
    ASSERT_FALSE(many);
    EXPECT_EQ(many.error(), DosError::access_denied);
    EXPECT_EQ(host_entries(drive.directory.path()), (std::set<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(drive.directory.read_file("a.txt"), "a");
    EXPECT_EQ(data.read_file("Trash"), "a file where the trash should be");
}

}  // namespace
}  // namespace ondrel::platform
