// One name in a large directory is found without reading the directory when an entry spells
// it exactly or in lower case. The answer must be the one the full listing gives, typed in
// any case: for names spelled exactly, in lower case and in mixed case, twins in other case,
// names of 1 to 11 letters, names this layer made, device names, aliases that share a base,
// names that are no entry, and names removed and made again within a run; in a fresh run and
// in one whose listing a host change left stale; and an alias issued earlier keeps its file.
// A name held by its upper- or lower-case spelling is found on a thread that cannot read a
// directory at all.
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos_names.hpp"
#include "platform/host/files/host_dos_file_system.hpp"
#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

using testing::TestDrive;

// Far more than the size from which a directory is no longer read for one name.
constexpr int filler_files = 1000;

// Host names with awkward DOS names; each file holds its own host name.
const char* const awkward_names[] = {
    "README.TXT",
    "readme.txt",
    "ReadMe.txt",
    "notes.txt",
    "Mixed.Txt",
    "CAFE.TXT",
    "caf\xc3\xa9.txt",
    "\xc3\xa9t\xc3\xa9.txt",
    "con.txt",
    "NUL.TXT",
    "long name one.text",
    "long name two.text",
    "QUARTE~1.MAR",
    "quarterly report 1.markdown",
    "quarterly report 2.markdown",
    "X~1",
    "PLAIN",
    "resume.txt",
    "Resum\xc3\xa9.txt",
    "memo.txt",
    "m\xc3\xa9mo.txt",
    "Twin.txt",
    "twin.txt",
    "abcdefgh.ijk",
    "ABCDEFGZ.IJK",
    "AbCdEfGy.IjK",
    "aBcDeFgY.iJk",
    "Abcdefgx.ijk",
    "ninechar.ab",
    "q",
    "Q1.C",
    "my notes.txt",
    "My Plans.txt",
    "long notes.TXT",
};

// Names this layer creates in the directory, as a DOS program would.
const char* const made_names[] = {"MADE.TXT", "MADEMORE.DOC", "M A.B", "ZZ"};

void fill_big_directory(TestDrive& drive) {
    for (const char* name : awkward_names) {
        drive.directory.write_file(std::string("BIG/") + name, name);
    }
    for (int i = 0; i < filler_files; ++i) {
        const std::string name = "filler file number " + std::to_string(i) + ".data";
        drive.directory.write_file("BIG/" + name, name);
    }
    std::filesystem::create_directory(drive.host_path("BIG/SUBDIR"));
    drive.directory.write_file("BIG/SUBDIR/IN.TXT", "in subdir");
    std::filesystem::create_directory(drive.host_path("BIG/lowerdir"));
    drive.directory.write_file("BIG/lowerdir/IN.TXT", "in lowerdir");
    std::filesystem::create_symlink("README.TXT", drive.host_path("BIG/LINK.TXT"));
    std::filesystem::create_symlink("/", drive.host_path("BIG/OUT.TXT"));
    for (const char* name : made_names) {
        DosResult<Handle> made = drive.dos->create(std::string("BIG\\") + name, DosAttribute(0));
        ASSERT_TRUE(made) << name;
        const std::string text = std::string("made ") + name;
        drive.dos->write(
            *made, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        drive.dos->close(*made);
    }
    drive.restart();
}

std::vector<std::string> listed_names(DosFileSystem& dos, const std::string& pattern) {
    std::vector<std::string> names;
    FindState state;
    const std::uint8_t every =
        DosAttribute::hidden | DosAttribute::system | DosAttribute::directory;
    for (DosResult<FindEntry> entry = dos.find_first(pattern, every, state); entry;
         entry = dos.find_next(state)) {
        names.push_back(entry->name);
    }
    return names;
}

// Has the listing of BIG read (a search by pattern reads it; this one finds nothing).
void read_listing(DosFileSystem& dos) {
    FindState state;
    EXPECT_FALSE(dos.find_first("BIG\\NO*.NO", 0, state));
}

// Has the listing of the drive's root read.
void read_root(DosFileSystem& dos) {
    FindState state;
    EXPECT_FALSE(dos.find_first("NO*.NO", 0, state));
}

// What a lookup of path answers: the file's text, or the DOS error of the open and of the
// attribute query.
std::string answer_for(DosFileSystem& dos, const std::string& path) {
    DosResult<DosAttribute> attribute = dos.get_attribute(path);
    std::string answer = "attribute " + std::to_string(attribute ? attribute->raw() : 0) +
                         " error " + std::to_string(static_cast<int>(attribute.error()));
    DosResult<Handle> handle = dos.open(path, AccessMode::read_only);
    if (!handle) {
        return answer + ", open error " + std::to_string(static_cast<int>(handle.error()));
    }
    std::string text(64, '\0');
    DosResult<std::uint16_t> got =
        dos.read(*handle, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()));
    dos.close(*handle);
    text.resize(got ? *got : 0);
    return answer + ", text " + text;
}

// The names to look up: every name the listing shows, as listed, in lower case and in mixed
// case, and names no entry has.
std::vector<std::string> names_to_try(const std::vector<std::string>& listed) {
    std::vector<std::string> names;
    for (const std::string& name : listed) {
        if (name.rfind("FILLER", 0) == 0 && name != "FILLER~1.DAT") {
            continue;  // one of them stands for all
        }
        names.push_back(name);
        std::string lower = name;
        std::string mixed = name;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (name[i] >= 'A' && name[i] <= 'Z') {
                lower[i] = static_cast<char>(name[i] - 'A' + 'a');
                mixed[i] = i % 2 == 0 ? lower[i] : name[i];
            }
        }
        names.push_back(lower);
        names.push_back(mixed);
    }
    for (const char* missing : {"NOTTHERE.TXT", "QUARTE~9.MAR", "LONGNA~9.TEX", "README.TX"}) {
        names.emplace_back(missing);
    }
    return names;
}

// Every answer with the listing read, by path.
std::vector<std::pair<std::string, std::string>> listing_answers(TestDrive& drive) {
    std::vector<std::string> listed = listed_names(*drive.dos, "BIG\\*.*");
    EXPECT_GT(listed.size(), static_cast<std::size_t>(filler_files));
    std::vector<std::pair<std::string, std::string>> answers;
    for (const std::string& name : names_to_try(listed)) {
        for (const std::string& path :
             {"BIG\\" + name, "BIG\\" + name + "\\IN.TXT", "C:\\BIG\\" + name}) {
            answers.emplace_back(path, answer_for(*drive.dos, path));
        }
    }
    return answers;
}

TEST(DosLargeDirectory, OneNameAnswersAsTheFullListingDoes) {
    TestDrive drive;
    fill_big_directory(drive);
    const std::vector<std::string> listed = listed_names(*drive.dos, "BIG\\*.*");
    for (const char* expected :
         {"README.TXT", "CAFE.TXT", "QUARTE~1.MAR", "SUBDIR", "TWIN.TXT", "ABCDEFGY.IJK",
          "ABCDEFGH.IJK", "MY NOTES.TXT", "MY PLANS.TXT", "M A.B", "MADEMORE.DOC"}) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), expected), listed.end()) << expected;
    }
    // Each answer again in a fresh run that has read nothing.
    for (const auto& [path, listed_answer] : listing_answers(drive)) {
        drive.restart();
        EXPECT_EQ(answer_for(*drive.dos, path), listed_answer) << path;
    }
}

TEST(DosLargeDirectory, OneNameAnswersAsTheFullListingDoesAfterAHostChange) {
    TestDrive drive;
    fill_big_directory(drive);
    const std::vector<std::string> before = listed_names(*drive.dos, "BIG\\*.*");
    // Twins come and go on the host: a spelling that comes before the holder, a holder gone.
    drive.directory.write_file("BIG/TWIN.TXT", "TWIN.TXT");
    drive.directory.write_file("BIG/my plans.txt", "my plans.txt");
    drive.directory.write_file("BIG/abcdefgy.ijk", "abcdefgy.ijk");
    drive.directory.write_file("BIG/Notes.txt", "Notes.txt");
    std::filesystem::remove(drive.host_path("BIG/README.TXT"));
    std::filesystem::remove(drive.host_path("BIG/notes.txt"));
    // Each name looked up while the listing is stale, then with the listing read again.
    for (const std::string& name : names_to_try(before)) {
        const std::string path = "BIG\\" + name;
        const std::string looked_up = answer_for(*drive.dos, path);
        read_listing(*drive.dos);
        EXPECT_EQ(looked_up, answer_for(*drive.dos, path)) << path;
        // The host changes again, so that the next name meets a stale listing too.
        drive.directory.write_file("BIG/touch", "");
        std::filesystem::remove(drive.host_path("BIG/touch"));
    }
}

// Makes every directory read of this thread (getdents64) fail with EPERM; false when the
// filter cannot be installed here.
bool refuse_directory_reads() {
#if defined(__x86_64__)
    constexpr unsigned architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned architecture = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getdents64, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

TEST(DosLargeDirectory, ANameHeldInUpperOrLowerCaseIsFoundWithoutReadingTheDirectory) {
    TestDrive drive;
    fill_big_directory(drive);
    std::vector<std::pair<std::string, std::string>> expected;
    for (const char* path :
         {"BIG\\README.TXT", "BIG\\NOTES.TXT", "BIG\\CAFE.TXT", "BIG\\ABCDEFGH.IJK", "BIG\\Q",
          "BIG\\NINECHAR.AB", "BIG\\MY NOTES.TXT", "BIG\\MADEMORE.DOC", "BIG\\M A.B",
          "BIG\\SUBDIR", "BIG\\LOWERDIR"}) {
        expected.emplace_back(path, answer_for(*drive.dos, path));
    }
    // A fresh run that has read the drive's root alone, on a thread that cannot read a
    // directory at all, answers each the same.
    drive.restart();
    read_root(*drive.dos);
    bool filtered = true;
    std::thread thread([&] {
        filtered = refuse_directory_reads();
        if (!filtered) {
            return;
        }
        for (const auto& [path, answer] : expected) {
            EXPECT_EQ(answer_for(*drive.dos, path), answer) << path;
        }
        // A name held in mixed case only needs the listing, which this thread cannot read.
        EXPECT_EQ(answer_for(*drive.dos, "BIG\\MIXED.TXT").find("text Mixed.Txt"),
                  std::string::npos);
    });
    thread.join();
    if (!filtered) {
        GTEST_SKIP() << "no system-call filter here";
    }
}

TEST(DosLargeDirectory, AHostChangeAfterTheListingIsSeenAndAliasesKeepTheirFiles) {
    TestDrive drive;
    fill_big_directory(drive);
    listed_names(*drive.dos, "BIG\\*.*");
    const std::string alias_answer = answer_for(*drive.dos, "BIG\\LONGNA~2.TEX");
    ASSERT_NE(alias_answer.find("text long name two.text"), std::string::npos) << alias_answer;

    // A host name that sorts before both long names comes; a name spelled exactly is found
    // and deleted without the listing, which must still be read again afterwards.
    drive.directory.write_file("BIG/long name a.text", "long name a.text");
    EXPECT_NE(answer_for(*drive.dos, "BIG\\README.TXT").find("text README.TXT"), std::string::npos);
    EXPECT_TRUE(drive.dos->remove("BIG\\README.TXT"));
    EXPECT_FALSE(drive.directory.exists("BIG/README.TXT"));
    std::vector<std::string> listed = listed_names(*drive.dos, "BIG\\*.*");
    EXPECT_EQ(std::count(listed.begin(), listed.end(), "README.TXT"), 1);  // the twin's now
    EXPECT_EQ(answer_for(*drive.dos, "BIG\\LONGNA~2.TEX"), alias_answer);
    EXPECT_NE(answer_for(*drive.dos, "BIG\\LONGNA~3.TEX").find("text long name a.text"),
              std::string::npos);
}

TEST(DosLargeDirectory, ANameRemovedAndMadeAgainKeepsTheListingAsItWas) {
    TestDrive drive;
    fill_big_directory(drive);
    const std::vector<std::string> before = listed_names(*drive.dos, "BIG\\*.*");
    // With the listing read, and in a fresh run that finds the name without it.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(drive.dos->remove("BIG\\PLAIN"));
        EXPECT_FALSE(drive.directory.exists("BIG/PLAIN") || drive.directory.exists("BIG/plain"));
        EXPECT_EQ(answer_for(*drive.dos, "BIG\\PLAIN"), "attribute 0 error 2, open error 2");
        DosResult<Handle> made = drive.dos->create("BIG\\PLAIN", DosAttribute(0));
        ASSERT_TRUE(made);
        drive.dos->close(*made);
        EXPECT_TRUE(drive.directory.exists("BIG/plain"));
        EXPECT_EQ(listed_names(*drive.dos, "BIG\\*.*"), before);
        drive.restart();
    }
}

}  // namespace
}  // namespace ondrel::platform
