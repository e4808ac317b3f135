// The DOS handle calls on a temporary drive: open/create/read/write/seek/truncate/close,
// their errors, read-only enforced also as root, sharing by host identity, devices, limits.
#include "platform/host/files/host_dos_file_system.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

using testing::TestDrive;

// Gives a view of the text and copies nothing, so the text must outlive the span. A literal passed
// in the argument of a call becomes a temporary string that lives until the whole expression ends,
// which is long enough for the write.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads from the handle's current position to the end. An error ends the loop like the end of the
// file and returns what came before it. The handle stays open for the caller.
std::string read_all(DosFileSystem& dos, Handle handle) {
    std::string out;
    // Kept small so that a longer text needs more than one read: 8 bytes would come as 7, then 1,
    // then the 0 that ends the loop.
    std::uint8_t buffer[7];
    for (;;) {
        DosResult<std::uint16_t> count = dos.read(handle, buffer);
        if (!count || *count == 0) {
            return out;
        }
        out.append(reinterpret_cast<char*>(buffer), *count);
    }
}

// A failed open comes back as text with the error's number, so a comparison with the expected
// contents fails and shows which error it was.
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
    // The drive letter, either slash, doubled slashes and a trailing blank make no difference.
    // "sub\\.\\..\\sub\\mixed.doc" goes into sub, stays there, returns to the root and enters sub
    // again, and so never climbs above the root.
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

TEST(DosFileSystem, OpenAndCreateAnswerWithDosErrors) {
    TestDrive drive;
    drive.directory.write_file("a.txt", "a");
    drive.directory.write_file("sub/b.txt", "b");
    // The same fault has two answers, depending on its place: "a.b.c" as the last name is a file
    // not found, but as a directory it is a path not found. Wildcards behave alike in "*.txt" and
    // "s*b\\b.txt". A ".." above the root is a path not found even though a.txt exists in the
    // drive.
    const struct {
        const char* path;
        DosError open;
        DosError create;
    } cases[] = {
        {"missing.txt", DosError::file_not_found, DosError::none},
        {"nodir\\x.txt", DosError::path_not_found, DosError::path_not_found},
        {"a.txt\\x.txt", DosError::path_not_found, DosError::path_not_found},
        {"q:x.txt", DosError::invalid_drive, DosError::invalid_drive},
        {"*.txt", DosError::file_not_found, DosError::file_not_found},
        {"sub", DosError::access_denied, DosError::access_denied},
        {"..\\a.txt", DosError::path_not_found, DosError::path_not_found},
        {"sub\\..\\..\\a.txt", DosError::path_not_found, DosError::path_not_found},
        {"a.b.c", DosError::file_not_found, DosError::file_not_found},
        {"a.b.c\\x", DosError::path_not_found, DosError::path_not_found},
        {"s*b\\b.txt", DosError::path_not_found, DosError::path_not_found},
        {"", DosError::path_not_found, DosError::path_not_found},
        {"sub\\", DosError::path_not_found, DosError::path_not_found},
        // A blank inside a name is part of it, as in DOS's create; one in front is refused.
        {"te a.txt", DosError::file_not_found, DosError::none},
        {" lead.txt", DosError::file_not_found, DosError::access_denied},
        {"no dir\\a.txt", DosError::path_not_found, DosError::path_not_found},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        // Open goes first, because create makes missing.txt and "te a.txt", and an open after that
        // would find them.
        DosResult<Handle> opened = drive.dos->open(test.path, AccessMode::read_only);
        EXPECT_EQ(opened.error(), test.open);
        // A handle left open here could turn the create below into a sharing violation and hide
        // the real answer.
        if (opened) {
            drive.dos->close(*opened);
        }
        DosResult<Handle> created = drive.dos->create(test.path, DosAttribute{});
        // A result that succeeded reports DosError::none, so one comparison covers the rows that
        // work and those that fail.
        EXPECT_EQ(created.error(), test.create);
        if (created) {
            drive.dos->close(*created);
        }
    }
    // Nothing was made outside the drive or under a wrong name.
    EXPECT_FALSE(std::filesystem::exists(drive.directory.path().parent_path() / "A.TXT"));
    EXPECT_TRUE(drive.directory.exists("missing.txt"));
    EXPECT_TRUE(drive.directory.exists("te a.txt"));
}

TEST(DosFileSystem, CreateMakesDosNamesAndEmptiesExistingFiles) {
    TestDrive drive;
    drive.directory.write_file("old.txt", "old contents");
    // The name is cut to eight letters and the extension to three: longfilename.text becomes
    // longfile.tex, stored in lower case.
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
    // On a host that tells case apart, a second file named OLD.TXT could exist beside old.txt; the
    // create must have found the old one instead.
    EXPECT_FALSE(drive.directory.exists("OLD.TXT"));

    // Code page letters are stored as their UTF-8 glyphs, as they are; ASCII letters in lower
    // case.
    DosResult<Handle> accented = drive.dos->create("\x80t\x82.txt", DosAttribute{});
    ASSERT_TRUE(accented);
    drive.dos->close(*accented);
    // Byte 0x80 is kept as its own letter, the two bytes C3 87, while 0x82 ends up as a plain e.
    // That is why the open below finds the file with an E in its place.
    EXPECT_TRUE(drive.directory.exists("\xC3\x87te.txt"));
    EXPECT_EQ(read_file(*drive.dos, "\x80TE.TXT"), "");
}

TEST(DosFileSystem, ReadWriteSeekAndTruncate) {
    TestDrive drive;
    DosResult<Handle> handle = drive.dos->create("data.bin", DosAttribute{});
    ASSERT_TRUE(handle);
    EXPECT_EQ(*drive.dos->write(*handle, bytes_of("hello world")), 11);
    // Seek answers with the new position from the start: the end of the 11 bytes is 11, and 6 back
    // from there is 5.
    EXPECT_EQ(*drive.dos->seek(*handle, 0, SeekOrigin::end), 11U);
    EXPECT_EQ(*drive.dos->seek(*handle, -6, SeekOrigin::current), 5U);
    // Truncate takes no length and cuts at the handle's position, here 5, which leaves "hello".
    ASSERT_TRUE(drive.dos->truncate(*handle));
    EXPECT_EQ(drive.directory.read_file("data.bin"), "hello");
    // Before the start: refused, the position stays.
    EXPECT_EQ(drive.dos->seek(*handle, -10, SeekOrigin::current).error(),
              DosError::invalid_function);
    // The refused seek would have led to 5 - 10 = -5. Moving by 0 from the current position is how
    // the position is read without changing it.
    EXPECT_EQ(*drive.dos->seek(*handle, 0, SeekOrigin::current), 5U);
    // Past the end is allowed; a write there extends the file.
    EXPECT_EQ(*drive.dos->seek(*handle, 7, SeekOrigin::start), 7U);
    EXPECT_EQ(*drive.dos->write(*handle, bytes_of("!")), 1);
    // The write at 7 in a file of 5 bytes leaves two zero bytes between, 5 + 2 + 1 = 8 in all. The
    // length is given because a string built from the literal alone would stop at the first zero.
    EXPECT_EQ(drive.directory.read_file("data.bin"), std::string("hello\0\0!", 8));
    // A write of no bytes ends the file at the position.
    drive.dos->seek(*handle, 2, SeekOrigin::start);
    // The position is 2, so an empty write keeps "he" and drops the other six bytes. A caller that
    // passes an empty span therefore changes the file.
    EXPECT_EQ(*drive.dos->write(*handle, {}), 0);
    EXPECT_EQ(drive.directory.read_file("data.bin"), "he");
    drive.dos->seek(*handle, 0, SeekOrigin::start);
    EXPECT_EQ(read_all(*drive.dos, *handle), "he");
    EXPECT_TRUE(drive.dos->close(*handle));
    // Closing frees the number at once, so a second close is an error and not a call without
    // effect.
    EXPECT_EQ(drive.dos->close(*handle).error(), DosError::invalid_handle);
}

TEST(DosFileSystem, HandleCallsRefuseWhatTheAccessCodeForbids) {
    TestDrive drive;
    drive.directory.write_file("f.txt", "abc");
    Handle reader = *drive.dos->open("f.txt", AccessMode::read_only);
    std::uint8_t buffer[4];
    EXPECT_EQ(drive.dos->write(reader, bytes_of("x")).error(), DosError::access_denied);
    // Truncating counts as writing, so it needs write access just as write does.
    EXPECT_EQ(drive.dos->truncate(reader).error(), DosError::access_denied);
    drive.dos->close(reader);
    Handle writer = *drive.dos->open("f.txt", AccessMode::write_only);
    EXPECT_EQ(drive.dos->read(writer, buffer).error(), DosError::access_denied);
    drive.dos->close(writer);
    // The write-only open did not empty the file, and none of the refused calls changed it.
    EXPECT_EQ(drive.directory.read_file("f.txt"), "abc");
    // A number that no open has returned in this test. The calls on it must fail by themselves,
    // before any question of access.
    const Handle unused = 77;
    EXPECT_EQ(drive.dos->read(unused, buffer).error(), DosError::invalid_handle);
    EXPECT_EQ(drive.dos->write(unused, bytes_of("x")).error(), DosError::invalid_handle);
    EXPECT_EQ(drive.dos->seek(unused, 0, SeekOrigin::start).error(), DosError::invalid_handle);
    EXPECT_EQ(drive.dos->device_info(unused).error(), DosError::invalid_handle);
    EXPECT_EQ(drive.dos->set_raw_mode(unused).error(), DosError::invalid_handle);
    // Handle 0 is refused like any unknown number, as the numbers given out here begin at 5.
    EXPECT_EQ(drive.dos->device_info(0).error(), DosError::invalid_handle);
}

TEST(DosFileSystem, ReadOnlyFilesAreRefusedEvenForRoot) {
    TestDrive drive;
    drive.directory.write_file("locked.txt", "keep");
    // The given permissions replace the old ones, so no write bit is left for anyone. The host
    // does not hold root to these bits, so the refusals below must come from the file services
    // looking at them.
    std::filesystem::permissions(
        drive.host_path("locked.txt"),
        std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    EXPECT_EQ(drive.dos->open("LOCKED.TXT", AccessMode::write_only).error(),
              DosError::access_denied);
    EXPECT_EQ(drive.dos->open("LOCKED.TXT", AccessMode::read_write).error(),
              DosError::access_denied);
    // Create would empty the file, so this must fail before the host file is touched; the read at
    // the end would otherwise not find "keep".
    EXPECT_EQ(drive.dos->create("LOCKED.TXT", DosAttribute{}).error(), DosError::access_denied);
    EXPECT_EQ(drive.dos->remove("LOCKED.TXT").error(), DosError::access_denied);
    // Unlike DOS, a read-only file also keeps its name: whatever is read-only stays as it is.
    EXPECT_EQ(drive.dos->rename("LOCKED.TXT", "KEPT.TXT").error(), DosError::access_denied);
    EXPECT_EQ(read_file(*drive.dos, "LOCKED.TXT"), "keep");
}

TEST(DosFileSystem, CreateWithReadOnlyAttributeLeavesTheHandleWritable) {
    TestDrive drive;
    // The attribute governs later opens, not the handle that create returns; without this a
    // program could not fill a read-only file that it makes.
    Handle handle = *drive.dos->create("ro.txt", DosAttribute(DosAttribute::read_only));
    EXPECT_EQ(*drive.dos->write(handle, bytes_of("x")), 1);
    drive.dos->close(handle);
    // The archive bit is reported as well, though the create asked for read-only alone.
    EXPECT_EQ(drive.dos->get_attribute("RO.TXT")->raw(),
              DosAttribute::read_only | DosAttribute::archive);
    EXPECT_EQ(drive.dos->open("RO.TXT", AccessMode::write_only).error(), DosError::access_denied);
    // Create makes files only; the directory attribute is refused, not ignored.
    EXPECT_EQ(drive.dos->create("x.txt", DosAttribute(DosAttribute::directory)).error(),
              DosError::access_denied);
}

TEST(DosFileSystem, EmptyingAFileOpenOnAnotherHandleIsASharingViolation) {
    TestDrive drive;
    drive.directory.write_file("a.txt", "precious");
    // The hard link is a second name for the same file, so comparing paths could not connect it
    // with a.txt. The symbolic link is resolved from d, which is why its target starts with "..".
    std::filesystem::create_hard_link(drive.host_path("a.txt"), drive.host_path("b.txt"));
    std::filesystem::create_directory(drive.host_path("d"));
    std::filesystem::create_symlink("../a.txt", drive.host_path("d/c.txt"));
    Handle reader = *drive.dos->open("a.txt", AccessMode::read_only);
    // The same host file under every name it has: the same name in another case, a second
    // hard link, a link in another directory.
    for (const char* name : {"A.TXT", "a.txt", "B.TXT", "D\\C.TXT"}) {
        SCOPED_TRACE(name);
        // Write-only access is refused while the reader is open, although the read-write open
        // further down is allowed.
        EXPECT_EQ(drive.dos->open(name, AccessMode::write_only).error(),
                  DosError::sharing_violation);
        EXPECT_EQ(drive.dos->create(name, DosAttribute{}).error(), DosError::sharing_violation);
    }
    // Checked while the reader is still open: a create that emptied the file first and looked for
    // other handles afterwards would have lost the contents.
    EXPECT_EQ(drive.directory.read_file("a.txt"), "precious");
    // Update keeps the contents and may share; it may not cut the file short.
    Handle updater = *drive.dos->open("B.TXT", AccessMode::read_write);
    // The reader opened a.txt and the updater B.TXT, yet they share one file, so the cut is
    // refused even though this handle may write.
    EXPECT_EQ(drive.dos->truncate(updater).error(), DosError::sharing_violation);
    drive.dos->close(updater);
    drive.dos->close(reader);
    // With both handles closed nothing stands in the way, and the same create that failed above
    // now empties the file.
    Handle writer = *drive.dos->create("A.TXT", DosAttribute{});
    drive.dos->close(writer);
    EXPECT_EQ(drive.directory.read_file("a.txt"), "");
}

TEST(DosFileSystem, ReservedNamesReachTheDevicesInEveryDirectory) {
    TestDrive drive;
    drive.directory.write_file("sub/keep.txt", "");
    // An extension, a directory in front or a colon behind does not hide a device name. PRN is
    // another name for LPT1 and AUX for COM1.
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
        // The path itself is the text written, so that each row leaves its own mark on the device.
        EXPECT_EQ(*drive.dos->write(*handle, bytes_of(test.path)), std::string(test.path).size());
        EXPECT_TRUE(drive.dos->device_info(*handle)->is_character_device());
        // A device has no position: the seek succeeds but answers 0, whatever offset was asked
        // for.
        EXPECT_EQ(*drive.dos->seek(*handle, 5, SeekOrigin::start), 0U);
        drive.dos->close(*handle);
        // Searched for and not compared whole, because several rows write to NUL and their texts
        // may stand together.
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
    // Only whole device names count, so the colon is dropped and an ordinary file is made, named
    // lptr on the host.
    EXPECT_FALSE(drive.dos->device_info(printer_file)->is_character_device());
    drive.dos->close(printer_file);
    EXPECT_TRUE(drive.directory.exists("lptr"));
    // Deleting or renaming a device is refused.
    EXPECT_EQ(drive.dos->remove("NUL").error(), DosError::access_denied);
    EXPECT_EQ(drive.dos->rename("CON", "X").error(), DosError::access_denied);
    // LPTR exists as a file by now, so it is the new name, a device even with its extension, that
    // is refused.
    EXPECT_EQ(drive.dos->rename("LPTR", "PRN.TXT").error(), DosError::access_denied);
}

TEST(DosFileSystem, DeviceInformationWords) {
    TestDrive drive;
    Handle console = *drive.dos->open("CON", AccessMode::read_write);
    DeviceInfo idle = *drive.dos->device_info(console);
    EXPECT_TRUE(idle.is_character_device());
    // Nothing is waiting for the console yet; the next lines put one key in its input and ask
    // again on the same handle, so the answer must be worked out for each call.
    EXPECT_FALSE(idle.input_available());
    drive.devices.input[DosDevice::con] = "k";
    EXPECT_TRUE(drive.dos->device_info(console)->input_available());
    std::uint8_t key[4];
    // The buffer has room for 4, but the read returns with the one byte there is and does not wait
    // for more.
    EXPECT_EQ(*drive.dos->read(console, key), 1);
    EXPECT_EQ(key[0], 'k');
    EXPECT_TRUE(drive.dos->set_raw_mode(console));
    // Raw mode shows in the information word as bit 0x20, so a program can read back what it has
    // set.
    EXPECT_EQ(drive.dos->device_info(console)->word & 0x20, 0x20);
    drive.dos->close(console);

    Handle file = *drive.dos->create("f.txt", DosAttribute{});
    DeviceInfo fresh = *drive.dos->device_info(file);
    EXPECT_FALSE(fresh.is_character_device());
    EXPECT_EQ(fresh.word, 0x0042);  // drive C:, not written since open
    drive.dos->write(file, bytes_of("x"));
    // The write clears bit 0x40, and 0x42 becomes 0x02; the low bits still name the drive, counted
    // from A: as 0.
    EXPECT_EQ(drive.dos->device_info(file)->word, 0x0002);
    EXPECT_EQ(drive.dos->set_raw_mode(file).error(), DosError::invalid_function);
    drive.dos->close(file);

    // A device write that takes fewer bytes is answered as it is.
    drive.devices.write_limit = 2;
    Handle printer = *drive.dos->open("PRN", AccessMode::write_only);
    // Two of the six bytes are taken, and the call succeeds with a count of 2; it is for the
    // program to send the rest.
    EXPECT_EQ(*drive.dos->write(printer, bytes_of("abcdef")), 2);
    drive.dos->close(printer);
}

// Runs body in a child process (for process limits); the child's exit status is the test.
template <typename Body>
void expect_in_child(Body body) {
    // Limits set by body stay in the child and do not reach the other tests. The child leaves with
    // _exit, which runs no destructors, so its copy of the drive does not remove the directory
    // that the parent still uses.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status, so it fails here before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DosFileSystem, RunningOutOfHostDescriptorsIsTooManyOpenFiles) {
    TestDrive drive;
    drive.directory.write_file("a.txt", "a");
    expect_in_child([&] {
        // Fewer descriptors than the 64 opens tried below, and some of the 32 are already in use,
        // so an open must fail inside the loop.
        rlimit limit{32, 32};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return false;
        }
        std::vector<Handle> handles;
        for (int i = 0; i < 64; ++i) {
            DosResult<Handle> handle = drive.dos->open("A.TXT", AccessMode::read_only);
            // The first refusal decides the test. It has to come after at least one success, and
            // closing a single handle must free enough for another open.
            if (!handle) {
                // Too many open files, and a freed handle can be used again.
                return handle.error() == DosError::too_many_open_files && !handles.empty() &&
                       drive.dos->close(handles.back()) &&
                       drive.dos->open("A.TXT", AccessMode::read_only).ok();
            }
            handles.push_back(*handle);
        }
        // Reached only if all 64 opens succeeded, which means that the limit had no effect.
        return false;
    });
}

TEST(DosFileSystem, AFullFileIsAShortWriteNotAnError) {
    TestDrive drive;
    expect_in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // A write past the size limit raises SIGXFSZ, which would end the child; with the signal
        // ignored, the host's write fails instead and can be answered.
        rlimit limit{10, 10};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return false;
        }
        DosResult<Handle> handle = drive.dos->create("big.txt", DosAttribute{});
        if (!handle) {
            return false;
        }
        // The first write has 16 bytes but only 10 fit, so its count is 10. The second begins at
        // the limit and takes 0, and both still count as successes, so a program learns of a full
        // file from the count alone.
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
    // A plain open for reading would likewise wait, for a writer, so both directions have to be
    // refused without blocking.
    EXPECT_EQ(drive.dos->open("PIPE", AccessMode::read_only).error(), DosError::access_denied);
    EXPECT_EQ(drive.dos->create("PIPE", DosAttribute{}).error(), DosError::access_denied);
}

TEST(DosFileSystem, HandlesAreSmallNumbersUsedAgainWhenFree) {
    TestDrive drive;
    // Devices take their numbers from the same kind of handle as files, and two opens of one
    // device get two handles.
    Handle first = *drive.dos->open("NUL", AccessMode::read_only);
    Handle second = *drive.dos->open("NUL", AccessMode::read_only);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);
    drive.dos->close(first);
    // The freed 5 is given out again while 6 is still open: the lowest free number is used, not
    // the next one up.
    EXPECT_EQ(*drive.dos->open("NUL", AccessMode::read_only), 5);
}

}  // namespace
}  // namespace ondrel::platform
