// Attributes: user.DOSATTRIB in its text and binary forms, the values derived without it,
// and the attribute byte the DOS services report for host files.
#include "platform/host/files/dos_attributes.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/host_calls.hpp"
#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

using testing::TestDrive;

// Samba's level 5 blob: empty hex text, version 5, level 5, valid flags, attribute.
std::string samba_level5(std::uint32_t flags, std::uint32_t attribute) {
    // The zero fill already gives the empty hex text at the start and the high bytes of version
    // and level, so only the low bytes at 2 and 4 are set below.
    std::string blob(24, '\0');
    blob[2] = 5;
    blob[4] = 5;
    // Both numbers are stored low byte first, whatever the host's own order: an attribute of
    // 0x2080 puts 0x80 at byte 12 and 0x20 at byte 13.
    for (int i = 0; i < 4; ++i) {
        blob[8 + i] = static_cast<char>((flags >> (8 * i)) & 0xFF);
        blob[12 + i] = static_cast<char>((attribute >> (8 * i)) & 0xFF);
    }
    return blob;
}

TEST(DosAttributes, StoredValuesAreReadInEveryForm) {
    // Values with a NUL inside are built with an explicit length, since a plain literal would end
    // at the first NUL. Flags 0x11 and 0x10 differ in bit 0 alone, which decides whether the
    // attribute counts. Nine digits do not fit in 32 bits and are refused, not cut down; eight
    // binary bytes end before the attribute at byte 12.
    const struct {
        const char* label;
        std::string value;
        std::optional<std::uint32_t> mask;
    } cases[] = {
        {"text", "0x22", 0x22},
        {"text with NUL (dosemu2)", std::string("0x22\0", 5), 0x22},
        {"upper-case digits", "0X2A", 0x2A},
        {"level 3 blob after its text", std::string("0x20\0\0\3\0\3\0", 10), 0x20},
        {"level 5 blob", samba_level5(0x11, 0x21), 0x21},
        {"level 5 blob, attribute not valid", samba_level5(0x10, 0x21), std::nullopt},
        {"empty", "", std::nullopt},
        {"no digits", "0x", std::nullopt},
        {"not hex", "0xzz", std::nullopt},
        {"nine digits", "0x123456789", std::nullopt},
        {"short binary", std::string(8, '\0'), std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(parse_dosattrib(test.value), test.mask);
    }
    // The text is written without leading zeros, and zero still gets its one digit.
    EXPECT_EQ(format_dosattrib(0x22), "0x22");
    EXPECT_EQ(format_dosattrib(0x0), "0x0");
}

TEST(DosAttributes, AttributeByteFromHostFacts) {
    using A = DosAttribute;
    // A stored value replaces what would be derived: 0x04 gives system without archive, and 0x2080
    // gives 0. The facts still add to it: a directory with 0x12 stored that its owner may not
    // write gives 0x13. Fields left out of a case keep their defaults, which the plain file shows
    // to mean a writable file without a dot name.
    const struct {
        const char* label;
        HostAttributeFacts facts;
        std::uint8_t attribute;
    } cases[] = {
        {"plain file", {.stored = std::nullopt}, A::archive},
        {"directory", {.is_directory = true, .stored = std::nullopt}, A::directory},
        {"owner may not write",
         {.owner_writable = false, .stored = std::nullopt},
         A::archive | A::read_only},
        {"dot file", {.dot_name = true, .stored = std::nullopt}, A::archive | A::hidden},
        {"stored hidden", {.stored = 0x22}, A::hidden | A::archive},
        {"stored without archive", {.stored = 0x04}, A::system},
        {"stored read-only on a writable file (Samba)",
         {.stored = 0x21},
         A::archive | A::read_only},
        {"stored read-only alone", {.stored = 0x01}, A::read_only},
        {"stored on a dot file wins", {.dot_name = true, .stored = 0x20}, A::archive},
        {"directory with stored bits",
         {.is_directory = true, .owner_writable = false, .stored = 0x12},
         A::directory | A::hidden | A::read_only},
        {"Windows bits above DOS's are dropped", {.stored = 0x2080}, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(dos_attribute_from_host(test.facts).raw(), test.attribute);
    }
}

bool set_xattr(const std::string& path, const std::string& value) {
    // Flags of 0 create the value or replace an old one. Just the bytes of the string are stored,
    // without a closing NUL, so a test that wants one puts it in the string. Callers take false as
    // the sign to skip.
    return ::setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0) == 0;
}

TEST(DosAttributes, TheServicesReadAndWriteTheExtendedAttribute) {
    TestDrive drive;
    drive.directory.write_file("text.txt", "");
    drive.directory.write_file("blob.txt", "");
    std::filesystem::create_directory(drive.host_path("dir"));
    // The first value set doubles as the probe for extended attributes. Once it has worked, the
    // later ones are asserted instead of leading to a skip.
    if (!set_xattr(drive.host_path("text.txt"), "0x22")) {
        GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
    }
    ASSERT_TRUE(set_xattr(drive.host_path("blob.txt"), samba_level5(0x11, 0x06)));
    ASSERT_TRUE(set_xattr(drive.host_path("dir"), "0x12"));
    EXPECT_EQ(drive.dos->get_attribute("TEXT.TXT")->raw(), 0x22);
    EXPECT_EQ(drive.dos->get_attribute("BLOB.TXT")->raw(), 0x06);
    EXPECT_EQ(drive.dos->get_attribute("DIR")->raw(), 0x12);

    // A hidden file made by DOS: stored in the text form, skipped by a plain search, and
    // replaced only by a create that names the hidden bit.
    Handle handle = *drive.dos->create("secret.txt", DosAttribute(DosAttribute::hidden));
    drive.dos->close(handle);
    char value[16] = {};
    ssize_t length =
        ::getxattr(drive.host_path("secret.txt").c_str(), "user.DOSATTRIB", value, sizeof value);
    // getxattr returns -1 on failure, which would become a huge size if cast, hence the guard.
    // 0x22 is the hidden bit asked for (0x02) plus archive (0x20), which the create adds.
    EXPECT_EQ(std::string(value, length > 0 ? static_cast<std::size_t>(length) : 0), "0x22");
    FindState state;
    // A search mask of 0 leaves hidden entries out; the same search with the hidden bit finds the
    // file.
    EXPECT_EQ(drive.dos->find_first("SECRET.TXT", 0, state).error(), DosError::no_more_files);
    EXPECT_TRUE(drive.dos->find_first("SECRET.TXT", DosAttribute::hidden, state));
    // The refused create must come before the one that succeeds: it shows that the file is still
    // protected by its stored bit, not by an open handle, as the first one was closed above.
    EXPECT_EQ(drive.dos->create("SECRET.TXT", DosAttribute{}).error(), DosError::access_denied);
    DosResult<Handle> replaced =
        drive.dos->create("SECRET.TXT", DosAttribute(DosAttribute::hidden));
    ASSERT_TRUE(replaced);
    drive.dos->close(*replaced);
    // A plain file made by DOS has archive stored, so that a Samba client sees it too.
    drive.dos->close(*drive.dos->create("plain.txt", DosAttribute{}));
    length =
        ::getxattr(drive.host_path("plain.txt").c_str(), "user.DOSATTRIB", value, sizeof value);
    EXPECT_EQ(std::string(value, length > 0 ? static_cast<std::size_t>(length) : 0), "0x20");
    EXPECT_EQ(drive.dos->get_attribute("PLAIN.TXT")->raw(), DosAttribute::archive);
}

std::string value_of(const std::string& path) {
    char value[64] = {};
    ssize_t length = ::getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
    // A missing value and one longer than the 64-byte buffer both read as "none", while an empty
    // value gives an empty string. A level 5 blob of 24 bytes fits.
    return length < 0 ? "none" : std::string(value, static_cast<std::size_t>(length));
}

TEST(DosAttributes, ManyEntriesReadAtOnceAnswerAsEachReadAlone) {
    TestDrive drive;
    // Runs of entries without a value and with one, in every order, a value too large for
    // any form, and entries that are gone.
    const struct {
        const char* name;
        std::optional<std::string> value;
    } files[] = {
        {"none1", std::nullopt},
        {"text1", "0x22"},
        {"text2", "0x6"},
        {"none2", std::nullopt},
        {"blob", samba_level5(0x11, 0x21)},
        {"huge", std::string(300, 'x')},
        {"none3", std::nullopt},
        {"empty", ""},
        {"text3", std::string("0x2\0", 4)},
    };
    std::vector<std::string> names;
    for (const auto& file : files) {
        drive.directory.write_file(file.name, "");
        if (file.value && !set_xattr(drive.host_path(file.name), *file.value)) {
            GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
        }
        names.emplace_back(file.name);
    }
    // "gone" has no file behind it, and "none1" comes a second time after it, so the batch has to
    // carry on past a missing entry and answer a repeated name again.
    names.emplace_back("gone");
    names.emplace_back("none1");
    // The pointers lead into the strings of names, so they are taken once the list is complete: a
    // later push_back could move the strings and leave the pointers dangling.
    std::vector<const char*> texts;
    for (const std::string& name : names) {
        texts.push_back(name.c_str());
    }
    const UniqueFd directory(::open(drive.host_path("").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(directory.valid());
    const std::string directory_path = drive.host_path("");
    const StoredAttributeReader reader;
    // Neither 0x99 nor a found mark of 2 is an answer that belongs to one of these entries, so a
    // slot the batch leaves untouched shows up in the comparison.
    std::vector<std::optional<std::uint32_t>> stored(names.size(), 0x99U);
    std::vector<std::uint8_t> found(names.size(), 2);
    reader.read_entries_stored(directory.get(), directory_path, texts, stored, found);
    for (std::size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        std::optional<std::uint32_t> alone = 0x99U;
        const bool present =
            reader.read_host_entry_stored(directory.get(), directory_path, texts[k], alone);
        EXPECT_EQ(found[k], present ? 1 : 0);
        // For a missing entry only the found mark is compared; its stored slot has no agreed
        // content.
        if (present) {
            EXPECT_EQ(stored[k], alone);
        }
    }
    // Fixed figures back up the comparison, which would also pass if both ways of reading were
    // wrong alike. Index 1 is "text1", 4 the blob and 0 "none1".
    EXPECT_EQ(stored[1], 0x22U);
    EXPECT_EQ(stored[4], 0x21U);
    EXPECT_FALSE(stored[0].has_value());
    EXPECT_EQ(found[names.size() - 2], 0);  // gone
}

TEST(DosAttributes, ArchiveIsSetOnceAnOpenFileIsChanged) {
    // Each case opens X.TXT (stored "0x0"), does what it says, sets the value back to "0x0"
    // from outside, does it again, and closes: the value shows whether the handle marked the
    // file, and that it did so once.
    const struct {
        const char* label;
        AccessMode mode;
        bool write;   // a write of one byte, else one of none (which sets the file's end)
        bool change;  // whether anything is changed at all
        std::string value;
    } cases[] = {
        {"written", AccessMode::write_only, true, true, "0x0"},
        {"cut by a write of no bytes", AccessMode::read_write, false, true, "0x0"},
        {"opened for update, never changed", AccessMode::read_write, true, false, "0x0"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        TestDrive drive;
        drive.directory.write_file("x.txt", "old contents");
        const std::string path = drive.host_path("x.txt");
        if (!set_xattr(path, "0x0")) {
            GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
        }
        Handle handle = *drive.dos->open("X.TXT", test.mode);
        // The failed assertion inside would leave just this lambda, not the test. With test.write
        // false the span is empty, and such a write at position 0 cuts the file to nothing.
        auto change = [&] {
            const std::uint8_t byte = 'n';
            std::span<const std::uint8_t> bytes(&byte, test.write ? 1 : 0);
            ASSERT_TRUE(drive.dos->write(handle, bytes));
        };
        if (test.change) {
            change();
            EXPECT_EQ(value_of(path), "0x20");
            // Setting the value back makes a second marking visible: if the handle marked the file
            // at each change, the next one would bring 0x20 back and the final comparison with
            // "0x0" would fail.
            ASSERT_TRUE(set_xattr(path, "0x0"));
            change();
        }
        drive.dos->close(handle);
        // Read after the close, so that a mark made while closing would be seen too. The case
        // without a change depends on this.
        EXPECT_EQ(value_of(path), test.value);
    }
}

// The s suffix keeps the NUL inside a literal: "0x0\0"s has four characters, where a conversion
// from a plain literal would stop after three.
TEST(DosAttributes, CreatingOverAFileKeepsTheFormOfItsValue) {
    using namespace std::string_literals;
    // The create's attribute plus archive takes the place of the old DOS bits, and the form stays.
    // From 0x2080, 0x2000 is kept, 0x80 dropped and 0x20 added, giving 0x2020; 0x24 created over
    // with 0x06 gives 0x26. The first case has a value to set, so a folder without extended
    // attributes is skipped before the "none" cases are reached.
    const struct {
        const char* label;
        std::string before;  // "none" for no value
        std::uint8_t attribute;
        std::string after;
    } cases[] = {
        {"text with its NUL", "0x0\0"s, 0, "0x20\0"s},
        {"Samba level 5, Windows bits kept, NORMAL dropped", samba_level5(0x11, 0x2080), 0,
         samba_level5(0x11, 0x2020)},
        {"Samba level 5, hidden asked for again", samba_level5(0x11, 0x22), DosAttribute::hidden,
         samba_level5(0x11, 0x22)},
        {"Samba level 5, the bits of the create", samba_level5(0x11, 0x24),
         DosAttribute::system | DosAttribute::hidden, samba_level5(0x11, 0x26)},
        {"none, hidden asked for", "none", DosAttribute::hidden, "0x22"},
        {"none gains archive", "none", 0, "0x20"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        TestDrive drive;
        drive.directory.write_file("X.TXT", "old");
        const std::string path = drive.host_path("X.TXT");
        if (test.before != "none" && !set_xattr(path, test.before)) {
            GTEST_SKIP() << "the temporary folder keeps no user extended attributes";
        }
        DosResult<Handle> handle = drive.dos->create("X.TXT", DosAttribute(test.attribute));
        ASSERT_TRUE(handle);
        // The byte written makes the handle mark the file as changed, so the comparison after the
        // close covers that step's handling of the value's form as well as the create's.
        EXPECT_EQ(*drive.dos->write(*handle, std::span<const std::uint8_t>(
                                                 reinterpret_cast<const std::uint8_t*>("n"), 1)),
                  1);
        drive.dos->close(*handle);
        EXPECT_EQ(value_of(path), test.after);
    }
}

// A writable folder on a file system without user extended attributes, if the host has one
// (ONDREL_NO_XATTR_DIR names one; tmpfs before Linux 6.6 is one).
std::string folder_without_xattrs() {
    std::vector<std::string> candidates;
    if (const char* named = std::getenv("ONDREL_NO_XATTR_DIR")) {
        // A folder named in the environment is tried before the usual one.
        candidates.push_back(named);
    }
    candidates.push_back("/dev/shm");
    auto keeps_no_xattrs = [](const std::string& folder) {
        // mkstemp writes the chosen name over the X characters, so probe must be a modifiable
        // string and afterwards names the file to test and remove. A folder that is missing or
        // cannot be written to fails here and is passed over.
        std::string probe = folder + "/ondrel-xattr-XXXXXX";
        int fd = ::mkstemp(probe.data());
        if (fd < 0) {
            return false;
        }
        ::close(fd);
        // Only the answer that the operation is not supported counts; a setxattr that fails for
        // lack of room or rights proves nothing about the file system. errno is looked at before
        // unlink can change it.
        bool unsupported = ::setxattr(probe.c_str(), "user.DOSATTRIB", "0x20", 4, 0) != 0 &&
                           (errno == ENOTSUP || errno == EOPNOTSUPP);
        ::unlink(probe.c_str());
        return unsupported;
    };
    for (const std::string& folder : candidates) {
        if (keeps_no_xattrs(folder)) {
            return folder;
        }
    }
    // As root, a ramfs (which keeps no user extended attributes) mounted in a mount namespace of
    // this test process alone: it goes away with the process, whatever happens to the test.
    if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
        // The mounts were made private just above, so the ramfs mounted here does not spread to
        // the host's namespace. The process stays in its new namespace from then on, even if no
        // folder is returned.
        std::string point =
            (std::filesystem::temp_directory_path() / "ondrel-ramfs-XXXXXX").string();
        if (::mkdtemp(point.data()) != nullptr) {
            if (::mount("ramfs", point.c_str(), "ramfs", 0, "mode=0700") == 0 &&
                keeps_no_xattrs(point)) {
                // The folder is handed over still mounted. The caller has to unmount and remove
                // it, and knows it by the "ondrel-ramfs-" in its path.
                return point;
            }
            ::umount(point.c_str());
            ::rmdir(point.c_str());
        }
    }
    return {};
}

TEST(DosAttributes, WithoutExtendedAttributesTheDerivedValuesStand) {
    std::string folder = folder_without_xattrs();
    if (folder.empty()) {
        GTEST_SKIP() << "no file system without user extended attributes is mounted here "
                        "(set ONDREL_NO_XATTR_DIR to a folder on one)";
    }
    // The test works in a subfolder of its own, because the folder found may be shared with other
    // programs, as /dev/shm is.
    std::string root = folder + "/ondrel-test-XXXXXX";
    ASSERT_NE(::mkdtemp(root.data()), nullptr);
    std::filesystem::create_directory(root + "/sub");
    {
        // The inner block ends the drive's life before the clean-up below: a file or directory
        // still open on the ramfs would make its umount fail as busy.
        TestDrive drive({{'D', root}});
        drive.dos->close(*drive.dos->create("d:\\plain.txt", DosAttribute{}));
        // The hidden bit cannot be kept; the file is still made and reads as archive.
        DosResult<Handle> hidden = drive.dos->create("d:\\hidden.txt", DosAttribute(2));
        ASSERT_TRUE(hidden);
        drive.dos->close(*hidden);
        EXPECT_EQ(drive.dos->get_attribute("D:\\PLAIN.TXT")->raw(), DosAttribute::archive);
        // 0x02 was asked for, but with nowhere to store it the attribute is derived from the host
        // file again, which has no dot name and is writable: archive alone.
        EXPECT_EQ(drive.dos->get_attribute("D:\\HIDDEN.TXT")->raw(), DosAttribute::archive);
        EXPECT_EQ(drive.dos->get_attribute("D:\\SUB")->raw(), DosAttribute::directory);
        // Files are written there all the same, and the entries read without getxattrat
        // being given up for it.
        Handle handle = *drive.dos->open("D:\\PLAIN.TXT", AccessMode::write_only);
        EXPECT_EQ(*drive.dos->write(handle, std::span<const std::uint8_t>(
                                                reinterpret_cast<const std::uint8_t*>("ab"), 2)),
                  2);
        drive.dos->close(handle);
        StoredAttributeReader reader;
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_EQ(reader.read_at(fd, root, "plain.txt").outcome, StoredAttribute::unsupported);
        // An unsupported answer comes from the file system and does not mean that the kernel lacks
        // getxattrat. The reader must therefore still use the call after it, wherever a call
        // number exists.
        EXPECT_EQ(reader.uses_getxattrat(), getxattrat_system_call() >= 0);
        ::close(fd);
    }
    std::filesystem::remove_all(root);
    // Just the ramfs mounted for this test is taken down; a folder that was there before stays.
    if (folder.find("ondrel-ramfs-") != std::string::npos) {
        ::umount(folder.c_str());
        ::rmdir(folder.c_str());
    }
}

}  // namespace
}  // namespace ondrel::platform
