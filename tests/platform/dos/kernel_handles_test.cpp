// The kernel's handle calls on every kind of drive: the handle table, sharing by the file
// itself, read-only and hidden files kept from changes, archive on the first write, the
// information word, and DOS's positions.
#include "support/kernel_fixture.hpp"

namespace ondrel::testing {
namespace {

using platform::AccessMode;
using platform::DeviceInfo;
using platform::DosAttribute;
using platform::DosDevice;
using platform::DosError;
using platform::DosResult;
using platform::Handle;
using platform::SeekOrigin;

std::string read_all(platform::DosFileSystem& dos, Handle handle) {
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

TEST_P(KernelRules, AFileOpenOnOneHandleIsNotEmptiedThroughAnother) {
    put_file("A.TXT", "contents");
    const Handle reader = *dos().open("c:\\a.txt", AccessMode::read_only);
    EXPECT_EQ(dos().open("A.TXT", AccessMode::write_only).error(), DosError::sharing_violation);
    EXPECT_EQ(dos().create("A.TXT", DosAttribute()).error(), DosError::sharing_violation);
    // Update keeps the contents, and may go on; cutting the file short may not.
    const Handle update = *dos().open("A.TXT", AccessMode::read_write);
    ASSERT_TRUE(dos().seek(update, 4, SeekOrigin::start));
    EXPECT_EQ(dos().truncate(update).error(), DosError::sharing_violation);
    ASSERT_TRUE(dos().seek(update, 0, SeekOrigin::end));
    EXPECT_TRUE(dos().truncate(update));  // at the end: nothing is cut
    ASSERT_TRUE(dos().close(reader));
    ASSERT_TRUE(dos().seek(update, 4, SeekOrigin::start));
    EXPECT_TRUE(dos().truncate(update));
    ASSERT_TRUE(dos().close(update));
    EXPECT_EQ(contents("A.TXT"), "cont");
    platform::DosResult<Handle> emptied = dos().create("A.TXT", DosAttribute());
    ASSERT_TRUE(emptied);
    ASSERT_TRUE(dos().close(*emptied));
    EXPECT_EQ(contents("A.TXT"), "");
}

TEST_P(KernelRules, ReadOnlyFilesAreKeptFromEveryChange) {
    put_file("R.TXT", "kept", DosAttribute::read_only);  // written by the handle that made it
    EXPECT_EQ(contents("R.TXT"), "kept");
    EXPECT_TRUE(dos().get_attribute("R.TXT")->is_read_only());
    EXPECT_EQ(dos().open("R.TXT", AccessMode::write_only).error(), DosError::access_denied);
    EXPECT_EQ(dos().open("R.TXT", AccessMode::read_write).error(), DosError::access_denied);
    EXPECT_EQ(dos().create("R.TXT", DosAttribute()).error(), DosError::access_denied);
    EXPECT_EQ(dos().remove("R.TXT").error(), DosError::access_denied);
    EXPECT_EQ(dos().rename("R.TXT", "S.TXT").error(), DosError::access_denied);
    EXPECT_EQ(dos().remove_matching("*.TXT").error(), DosError::access_denied);
    EXPECT_EQ(contents("R.TXT"), "kept");
}

TEST_P(KernelRules, HiddenAndSystemFilesAreCreatedOverOnlyWhenTheCreateNamesThem) {
    put_file("H.TXT", "h", DosAttribute::hidden);
    put_file("S.TXT", "s", DosAttribute::system);
    EXPECT_EQ(dos().create("H.TXT", DosAttribute()).error(), DosError::access_denied);
    EXPECT_EQ(dos().create("S.TXT", DosAttribute(DosAttribute::hidden)).error(),
              DosError::access_denied);
    for (const auto& [name, bits] :
         {std::pair{"H.TXT", DosAttribute::hidden}, std::pair{"S.TXT", DosAttribute::system}}) {
        SCOPED_TRACE(name);
        platform::DosResult<Handle> handle = dos().create(name, DosAttribute(bits));
        ASSERT_TRUE(handle);
        ASSERT_TRUE(dos().close(*handle));
        EXPECT_EQ(contents(name), "");
    }
    // Only read-only, hidden, system and archive can be given to a file.
    EXPECT_EQ(dos().create("D.TXT", DosAttribute(DosAttribute::directory)).error(),
              DosError::access_denied);
    EXPECT_EQ(dos().create("V.TXT", DosAttribute(DosAttribute::volume)).error(),
              DosError::access_denied);
}

TEST_P(KernelRules, AFileGainsArchiveAtItsFirstChange) {
    put_file("A.TXT", "a");
    put_file("B.TXT", "b");
    EXPECT_TRUE(dos().get_attribute("A.TXT")->is_archive());  // given with the create
    if (!drive().store_attribute("A.TXT", 0) || !drive().store_attribute("B.TXT", 0)) {
        GTEST_SKIP() << "the storage keeps no attributes here";
    }
    ASSERT_FALSE(dos().get_attribute("A.TXT")->is_archive());
    const Handle reader = *dos().open("A.TXT", AccessMode::read_write);
    std::uint8_t buffer[1];
    ASSERT_TRUE(dos().read(reader, buffer));
    EXPECT_FALSE(dos().get_attribute("A.TXT")->is_archive());  // reading changes nothing
    ASSERT_TRUE(dos().write(reader, bytes_of("x")));
    EXPECT_TRUE(dos().get_attribute("A.TXT")->is_archive());
    ASSERT_TRUE(dos().close(reader));
    // A write of no bytes (which cuts the file there) is a change too.
    const Handle cutter = *dos().open("B.TXT", AccessMode::write_only);
    ASSERT_TRUE(dos().write(cutter, {}));
    ASSERT_TRUE(dos().close(cutter));
    EXPECT_TRUE(dos().get_attribute("B.TXT")->is_archive());
    EXPECT_EQ(contents("B.TXT"), "");
}

TEST_P(KernelRules, TheInformationWordTellsDevicesFromFilesOfTheDrive) {
    put_file("A.TXT", "a");
    const Handle file = *dos().open("A.TXT", AccessMode::read_write);
    EXPECT_EQ(dos().device_info(file)->word, 0x0042);  // drive C:, not written yet
    ASSERT_TRUE(dos().write(file, bytes_of("b")));
    EXPECT_EQ(dos().device_info(file)->word, 0x0002);
    EXPECT_EQ(dos().set_raw_mode(file).error(), DosError::invalid_function);
    const struct {
        const char* name;
        std::uint16_t word;
    } devices[] = {{"CON", 0x8093},  {"NUL", 0x8084}, {"PRN", 0xA080},
                   {"LPT2", 0xA080}, {"AUX", 0x8080}, {"COM3", 0x8080}};
    for (const auto& device : devices) {
        SCOPED_TRACE(device.name);
        const Handle handle = *dos().open(device.name, AccessMode::read_write);
        EXPECT_EQ(dos().device_info(handle)->word, device.word);
        ASSERT_TRUE(dos().set_raw_mode(handle));
        EXPECT_EQ(dos().device_info(handle)->word, device.word | 0x20);
        EXPECT_EQ(*dos().seek(handle, 10, SeekOrigin::start), 0U);
        ASSERT_TRUE(dos().close(handle));
    }
    drive().devices.input[platform::DosDevice::com1] = "waiting";  // AUX is COM1
    const Handle aux = *dos().open("AUX", AccessMode::read_only);
    EXPECT_EQ(dos().device_info(aux)->word, 0x80C0);
}

TEST_P(KernelRules, PositionsAreThoseDosCanHold) {
    put_file("A.TXT", "0123456789");
    const Handle handle = *dos().open("A.TXT", AccessMode::read_write);
    EXPECT_EQ(*dos().seek(handle, -3, SeekOrigin::end), 7U);
    EXPECT_EQ(*dos().seek(handle, 2, SeekOrigin::current), 9U);
    EXPECT_EQ(dos().seek(handle, -10, SeekOrigin::current).error(), DosError::invalid_function);
    EXPECT_EQ(*dos().seek(handle, 0, SeekOrigin::current), 9U);  // the position stays
    // From the start the offset is unsigned: -1 is the last position DOS can name.
    EXPECT_EQ(*dos().seek(handle, -1, SeekOrigin::start), 0xFFFFFFFFU);
    EXPECT_EQ(dos().seek(handle, 1, SeekOrigin::current).error(), DosError::invalid_function);
    EXPECT_EQ(*dos().seek(handle, 4, SeekOrigin::start), 4U);
    std::uint8_t buffer[3];
    EXPECT_EQ(*dos().read(handle, buffer), 3U);
    EXPECT_EQ(std::string(buffer, buffer + 3), "456");
    ASSERT_TRUE(dos().write(handle, {}));  // a write of no bytes ends the file here
    ASSERT_TRUE(dos().close(handle));
    EXPECT_EQ(contents("A.TXT"), "0123456");
}

TEST_P(KernelRules, OpenAndCreateAnswerWithDosErrors) {
    drive().make_directory("SUB");
    put_file("A.TXT", "a");
    put_file("SUB\\B.TXT", "b");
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
        DosResult<Handle> opened = dos().open(test.path, AccessMode::read_only);
        EXPECT_EQ(opened.error(), test.open);
        if (opened) {
            dos().close(*opened);
        }
        DosResult<Handle> created = dos().create(test.path, DosAttribute{});
        EXPECT_EQ(created.error(), test.create);
        if (created) {
            dos().close(*created);
        }
    }
    // What was made is there under its DOS name, and nothing else.
    EXPECT_EQ(name_set("*.*"),
              (std::vector<std::string>{"A.TXT", "MISSING.TXT", "SUB", "TE A.TXT"}));
}

TEST_P(KernelRules, ReadWriteSeekAndTruncate) {
    DosResult<Handle> handle = dos().create("data.bin", DosAttribute{});
    ASSERT_TRUE(handle);
    EXPECT_EQ(*dos().write(*handle, bytes_of("hello world")), 11);
    EXPECT_EQ(*dos().seek(*handle, 0, SeekOrigin::end), 11U);
    EXPECT_EQ(*dos().seek(*handle, -6, SeekOrigin::current), 5U);
    ASSERT_TRUE(dos().truncate(*handle));
    EXPECT_EQ(contents("DATA.BIN"), "hello");
    // Before the start: refused, the position stays.
    EXPECT_EQ(dos().seek(*handle, -10, SeekOrigin::current).error(), DosError::invalid_function);
    EXPECT_EQ(*dos().seek(*handle, 0, SeekOrigin::current), 5U);
    // Past the end is allowed; a write there extends the file.
    EXPECT_EQ(*dos().seek(*handle, 7, SeekOrigin::start), 7U);
    EXPECT_EQ(*dos().write(*handle, bytes_of("!")), 1);
    EXPECT_EQ(*dos().seek(*handle, 0, SeekOrigin::start), 0U);
    EXPECT_EQ(read_all(dos(), *handle), std::string("hello\0\0!", 8));
    // A write of no bytes ends the file at the position.
    dos().seek(*handle, 2, SeekOrigin::start);
    EXPECT_EQ(*dos().write(*handle, {}), 0);
    EXPECT_EQ(contents("DATA.BIN"), "he");
    dos().seek(*handle, 0, SeekOrigin::start);
    EXPECT_EQ(read_all(dos(), *handle), "he");
    EXPECT_TRUE(dos().close(*handle));
    EXPECT_EQ(dos().close(*handle).error(), DosError::invalid_handle);
}

TEST_P(KernelRules, HandleCallsRefuseWhatTheAccessCodeForbids) {
    put_file("F.TXT", "abc");
    Handle reader = *dos().open("f.txt", AccessMode::read_only);
    std::uint8_t buffer[4];
    EXPECT_EQ(dos().write(reader, bytes_of("x")).error(), DosError::access_denied);
    EXPECT_EQ(dos().truncate(reader).error(), DosError::access_denied);
    dos().close(reader);
    Handle writer = *dos().open("f.txt", AccessMode::write_only);
    EXPECT_EQ(dos().read(writer, buffer).error(), DosError::access_denied);
    dos().close(writer);
    EXPECT_EQ(contents("F.TXT"), "abc");
    const Handle unused = 77;
    EXPECT_EQ(dos().read(unused, buffer).error(), DosError::invalid_handle);
    EXPECT_EQ(dos().write(unused, bytes_of("x")).error(), DosError::invalid_handle);
    EXPECT_EQ(dos().seek(unused, 0, SeekOrigin::start).error(), DosError::invalid_handle);
    EXPECT_EQ(dos().device_info(unused).error(), DosError::invalid_handle);
    EXPECT_EQ(dos().set_raw_mode(unused).error(), DosError::invalid_handle);
    EXPECT_EQ(dos().device_info(0).error(), DosError::invalid_handle);
}

TEST_P(KernelRules, CreateWithReadOnlyAttributeLeavesTheHandleWritable) {
    Handle handle = *dos().create("ro.txt", DosAttribute(DosAttribute::read_only));
    EXPECT_EQ(*dos().write(handle, bytes_of("x")), 1);
    dos().close(handle);
    EXPECT_EQ(dos().get_attribute("RO.TXT")->raw(),
              DosAttribute::read_only | DosAttribute::archive);
    EXPECT_EQ(dos().open("RO.TXT", AccessMode::write_only).error(), DosError::access_denied);
    EXPECT_EQ(dos().create("x.txt", DosAttribute(DosAttribute::directory)).error(),
              DosError::access_denied);
}

TEST_P(KernelRules, DeviceInformationWords) {
    Handle console = *dos().open("CON", AccessMode::read_write);
    DeviceInfo idle = *dos().device_info(console);
    EXPECT_TRUE(idle.is_character_device());
    EXPECT_FALSE(idle.input_available());
    drive().devices.input[DosDevice::con] = "k";
    EXPECT_TRUE(dos().device_info(console)->input_available());
    std::uint8_t key[4];
    EXPECT_EQ(*dos().read(console, key), 1);
    EXPECT_EQ(key[0], 'k');
    EXPECT_TRUE(dos().set_raw_mode(console));
    EXPECT_EQ(dos().device_info(console)->word & 0x20, 0x20);
    dos().close(console);

    Handle file = *dos().create("f.txt", DosAttribute{});
    DeviceInfo fresh = *dos().device_info(file);
    EXPECT_FALSE(fresh.is_character_device());
    EXPECT_EQ(fresh.word, 0x0042);  // drive C:, not written since open
    dos().write(file, bytes_of("x"));
    EXPECT_EQ(dos().device_info(file)->word, 0x0002);
    EXPECT_EQ(dos().set_raw_mode(file).error(), DosError::invalid_function);
    dos().close(file);

    // A device write that takes fewer bytes is answered as it is.
    drive().devices.write_limit = 2;
    Handle printer = *dos().open("PRN", AccessMode::write_only);
    EXPECT_EQ(*dos().write(printer, bytes_of("abcdef")), 2);
    dos().close(printer);
}

TEST_P(KernelRules, HandlesAreSmallNumbersUsedAgainWhenFree) {
    Handle first = *dos().open("NUL", AccessMode::read_only);
    Handle second = *dos().open("NUL", AccessMode::read_only);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);
    dos().close(first);
    EXPECT_EQ(*dos().open("NUL", AccessMode::read_only), 5);
}

ONDREL_KERNEL_RULES_ON_EVERY_DRIVE_KIND(Handles);

}  // namespace
}  // namespace ondrel::testing
