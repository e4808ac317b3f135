// The kernel's handle calls on every kind of drive: the handle table, sharing by the file
// itself, read-only and hidden files kept from changes, archive on the first write, the
// information word, and DOS's positions.
#include "support/kernel_fixture.hpp"

namespace ondrel::testing {
namespace {

using platform::AccessMode;
using platform::DosAttribute;
using platform::DosError;
using platform::Handle;
using platform::SeekOrigin;

TEST_P(KernelRules, HandlesStartAtFiveAndTheLowestFreeIsTakenAgain) {
    put_file("A.TXT", "a");
    const Handle first = *dos().open("A.TXT", AccessMode::read_only);
    const Handle second = *dos().open("A.TXT", AccessMode::read_only);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(second, 6);
    ASSERT_TRUE(dos().close(first));
    EXPECT_EQ(dos().close(first).error(), DosError::invalid_handle);
    EXPECT_EQ(*dos().open("NUL", AccessMode::read_only), first);
    std::uint8_t buffer[4];
    for (Handle unknown : {Handle{0}, Handle{4}, Handle{7}, Handle{0xFFFF}}) {
        SCOPED_TRACE(unknown);
        EXPECT_EQ(dos().read(unknown, buffer).error(), DosError::invalid_handle);
        EXPECT_EQ(dos().write(unknown, bytes_of("x")).error(), DosError::invalid_handle);
        EXPECT_EQ(dos().seek(unknown, 0, SeekOrigin::start).error(), DosError::invalid_handle);
        EXPECT_EQ(dos().device_info(unknown).error(), DosError::invalid_handle);
    }
    // A handle's mode holds: no reading a file opened for writing, nor the other way.
    const Handle writer = *dos().open("A.TXT", AccessMode::read_write);
    ASSERT_TRUE(dos().close(writer));
    const Handle write_only = *dos().open("NUL", AccessMode::write_only);
    EXPECT_EQ(dos().read(write_only, buffer).error(), DosError::access_denied);
    EXPECT_EQ(dos().write(second, bytes_of("x")).error(), DosError::access_denied);
    EXPECT_EQ(dos().truncate(second).error(), DosError::access_denied);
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

ONDREL_KERNEL_RULES_ON_EVERY_DRIVE_KIND(Handles);

}  // namespace
}  // namespace ondrel::testing
