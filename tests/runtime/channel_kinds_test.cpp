// The channel kinds through the channel operations: the printer's column and width rule and
// its three errors, NULL:, SCRN:, CONS:, KYBD:, the serial ports, and the operating system's
// own character devices reached by their reserved names.
#include "runtime/channel_kinds.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/channels.hpp"
#include "support/channel_machine.hpp"

namespace ondrel::runtime {
namespace {

using testing::ChannelMachine;
using testing::error_number;

// Binds just the first printer port to a host file, so a test can read back the bytes that reached
// the printer. That port answers to lpt1: and also to the reserved name PRN. An empty path counts
// as no binding, which PortFailuresAreErrors uses for its timeout case.
platform::PortBindings printer_to(const std::string& path) {
    platform::PortBindings bindings;
    bindings.printers[0] = path;
    return bindings;
}

// The rule these cases pin down depends on the column where an item starts. An item that still
// fits in the 80 columns is printed in place, one that fits only on a fresh line gets a line end
// first, and one longer than 80 is broken wherever column 80 is reached.
TEST(PrinterDevice, ColumnAndWidthRule) {
    const std::string a100(100, 'a');
    struct Case {
        const char* name;
        std::vector<Text> items;  // "\n" stands for a line end
        std::string printed;
    };
    // The line end at the width is written as soon as the 80th character is printed, not when the
    // next one arrives. That is why 80 characters plus a line end give two CR LF pairs, and why
    // "gh" at column 78 is followed by a break before "i". The tab and the escape in that case
    // count as zero columns; had they counted, "gh" would not have fitted at 78.
    const Case cases[] = {
        {.name = "100 characters wrap after the 80th",
         .items = {a100, "\n"},
         .printed = std::string(80, 'a') + "\r\n" + std::string(20, 'a') + "\r\n"},
        {.name = "30 at column 60 starts a new line",
         .items = {std::string(60, 'b'), std::string(30, 'c')},
         .printed = std::string(60, 'b') + "\r\n" + std::string(30, 'c')},
        {.name = "90 at column 60 does not fit anywhere and wraps",
         .items = {std::string(60, 'b'), std::string(90, 'd')},
         .printed = std::string(60, 'b') + std::string(20, 'd') + "\r\n" + std::string(70, 'd')},
        {.name = "exactly the width",
         .items = {std::string(80, 'e'), "\n"},
         .printed = std::string(80, 'e') + "\r\n\r\n"},
        {.name = "control codes do not advance",
         .items = {std::string(78, 'f'), "\t\x1b", "gh", "i"},
         .printed = std::string(78, 'f') + "\t\x1bgh\r\ni"},
        {.name = "line end resets the column",
         .items = {std::string(70, 'i'), "\n", std::string(70, 'j')},
         .printed = std::string(70, 'i') + "\r\n" + std::string(70, 'j')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory and machine for each case, so the file holds this case's output alone
        // and the column starts at 0. The directory is declared first and therefore outlives the
        // machine that writes into it.
        testing::TemporaryDirectory out;
        ChannelMachine m(printer_to((out.path() / "lpt1").string()));
        open_channel(m.channels(), "lpt1:", 1, ChannelMode::Write);
        for (const Text& item : c.items) {
            // A line end has to go through write_line_end, which writes CR LF and sets the column
            // back to 0.
            if (item == "\n") {
                write_line_end(m.channels(), 1);
            } else {
                write_text(m.channels(), 1, item);
            }
        }
        // The channel is still open here, so the bytes must have reached the port without the help
        // of a close.
        EXPECT_EQ(out.read_file("lpt1"), c.printed);
        // A printer has no size to report: the length is 0 even after output, and asking for the
        // end is a mode error.
        EXPECT_EQ(channel_length(m.channels(), 1), 0);
        EXPECT_EQ(error_number([&] { channel_at_end(m.channels(), 1); }), 54);
    }
}

// The column belongs to the printer and not to the channel record. The first channel leaves it at
// 60; after closing and reopening under another number, 60 + 30 = 90 exceeds 80, so the second
// item starts on a new line.
TEST(PrinterDevice, ColumnIsKeptAcrossChannels) {
    testing::TemporaryDirectory out;
    ChannelMachine m(printer_to((out.path() / "lpt1").string()));
    open_channel(m.channels(), "lpt1:", 1, ChannelMode::Write);
    write_text(m.channels(), 1, std::string(60, 'a'));
    close_channel(m.channels(), 1);
    open_channel(m.channels(), "LPT1:", 2, ChannelMode::Write);
    write_text(m.channels(), 2, std::string(30, 'b'));
    EXPECT_EQ(out.read_file("lpt1"), std::string(60, 'a') + "\r\n" + std::string(30, 'b'));
}

TEST(PrinterDevice, PortFailuresAreErrors) {
    testing::TemporaryDirectory out;
    struct Case {
        const char* name;
        std::string binding;
        int error;
    };
    // Each binding fails in its own way: no binding at all, a Linux device that reports a full
    // disk on writing, and a path whose folder does not exist.
    const Case cases[] = {
        {.name = "unbound times out", .binding = "", .error = 24},
        {.name = "no space is out of paper", .binding = "/dev/full", .error = 27},
        {.name = "unreachable is an I/O error",
         .binding = (out.path() / "missing" / "lpt").string(),
         .error = 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelMachine m(printer_to(c.binding));
        // Opening succeeds even for a port that cannot work. The failure shows up at the first
        // write, so the open stays outside error_number.
        open_channel(m.channels(), "lpt1:", 1, ChannelMode::Write);
        EXPECT_EQ(error_number([&] { write_text(m.channels(), 1, "abc"); }), c.error);
        // The second operation must report the same error again; the first failure neither clears
        // nor changes the state of the port.
        EXPECT_EQ(error_number([&] { write_line_end(m.channels(), 1); }), c.error);
        // The failed write leaves the channel open: closing it is the handler's business.
        EXPECT_TRUE(channel_open(m.channels(), 1));
    }
}

TEST(NullDevice, DiscardsEverything) {
    ChannelMachine m;
    open_channel(m.channels(), "NULL:", 1, ChannelMode::Write);
    write_text(m.channels(), 1, std::string(5000, 'x'));
    write_line_end(m.channels(), 1);
    EXPECT_EQ(channel_length(m.channels(), 1), 0);
    close_channel(m.channels(), 1);
    // An empty drive shows that the name was taken as a device and did not create a file.
    EXPECT_TRUE(std::filesystem::is_empty(m.drive.path()));
}

// The same tab tells the two paths apart. SCRN: stores it as a character in a cell, while CONS:
// moves on to the next multiple of 8: "ab" ends at column 2, six blanks follow and "c" lands at
// column 8. The bell leaves nothing on the screen.
TEST(ScreenDevices, ScrnUsesTheConsoleAndConsTheTeletype) {
    ChannelMachine m;
    open_channel(m.channels(), "scrn:", 1, ChannelMode::Write);
    write_text(m.channels(), 1, "screen\ttext");
    write_line_end(m.channels(), 1);
    open_channel(m.channels(), "cons:", 2, ChannelMode::Write);
    write_text(m.channels(), 2, "ab\tc\x07");
    write_line_end(m.channels(), 2);
    // The console goes on below what CONS: wrote instead of writing over it.
    console_write_text(m.runtime.console, "after");
    std::vector<std::string> rows = testing::screen_rows(m.test.video.grid());
    EXPECT_EQ(rows[0], "screen\ttext");
    EXPECT_EQ(rows[1], "ab      c");
    EXPECT_EQ(rows[2], "after");
}

TEST(KeyboardDevice, ReadOnlyAndKeysWithoutEcho) {
    ChannelMachine m;
    // The keys are queued before the read. The carriage return ends the line and is not part of
    // the returned text.
    m.test.keyboard.type("hey\r");
    open_channel(m.channels(), "KYBD:", 1, ChannelMode::Read);
    EXPECT_EQ(read_line(m.channels(), 1), "hey");
    EXPECT_EQ(testing::screen_text(m.test.video.grid()), "");
    // Asking for the end is refused although the channel was opened for reading, so a loop such as
    // "read until the end" cannot be used on the keyboard.
    EXPECT_EQ(error_number([&] { channel_at_end(m.channels(), 1); }), 54);
    EXPECT_EQ(channel_length(m.channels(), 1), 0);
    EXPECT_EQ(error_number([&] { write_text(m.channels(), 1, "x"); }), 54);
}

// A host file plays the wire. Index 1 of the serial bindings is com2:, and the bytes already in
// the file count as received and waiting.
TEST(SerialDevice, WritesLinesAndReadsWhatIsWaiting) {
    testing::TemporaryDirectory wire;
    wire.write_file("com2", "first\r\nsecond\r\n");
    platform::PortBindings bindings;
    bindings.serial[1] = (wire.path() / "com2").string();
    ChannelMachine m(bindings);
    open_channel(m.channels(), "com2:", 1, ChannelMode::Read);
    // The length is the number of bytes still waiting: 7 for "first" with its CR LF plus 8 for
    // "second" with its own. It drops to 0 once both lines are read, unlike a disk file's length.
    EXPECT_EQ(channel_length(m.channels(), 1), 15);
    EXPECT_EQ(channel_at_end(m.channels(), 1), 0);
    EXPECT_EQ(read_line(m.channels(), 1), "first");
    EXPECT_EQ(read_line(m.channels(), 1), "second");
    EXPECT_EQ(channel_at_end(m.channels(), 1), -1);
    EXPECT_EQ(channel_length(m.channels(), 1), 0);

    open_channel(m.channels(), "COM2:", 2, ChannelMode::Write);
    write_text(m.channels(), 2, "out");
    write_line_end(m.channels(), 2);
    EXPECT_EQ(wire.read_file("com2"), "first\r\nsecond\r\nout\r\n");
    // The end of a serial channel is not final. Channel 1 reported -1 above, but the 5 bytes that
    // channel 2 put on the wire make it readable again.
    EXPECT_EQ(channel_at_end(m.channels(), 1), 0);
    EXPECT_EQ(channel_length(m.channels(), 1), 5);

    // An unbound serial port opens in both modes. Writing times out with 24, whereas reading just
    // finds nothing waiting and raises no error.
    open_channel(m.channels(), "com3:", 3, ChannelMode::Write);
    EXPECT_EQ(error_number([&] { write_text(m.channels(), 3, "x"); }), 24);
    open_channel(m.channels(), "com3:", 4, ChannelMode::Read);
    EXPECT_EQ(channel_at_end(m.channels(), 4), -1);
}

TEST(OperatingSystemDevices, ReservedNamesAreCharacterDevices) {
    testing::TemporaryDirectory out;
    ChannelMachine m(printer_to((out.path() / "prn").string()));
    open_channel(m.channels(), "nul", 1, ChannelMode::Write);
    write_text(m.channels(), 1, "gone");
    write_line_end(m.channels(), 1);
    // The list holds the newest channel first, so this is the record of "nul". Without the colon
    // the name leads to the character device kind and not to the NULL: device.
    EXPECT_EQ(m.channels().first()->kind, ChannelKind::character_device);
    EXPECT_EQ(channel_length(m.channels(), 1), 0);
    // A character device answers this even on a write channel, where a disk file would raise 54.
    EXPECT_EQ(channel_at_end(m.channels(), 1), -1);
    open_channel(m.channels(), "PRN", 2, ChannelMode::Write);
    write_text(m.channels(), 2, "to the printer");
    write_line_end(m.channels(), 2);
    EXPECT_EQ(out.read_file("prn"), "to the printer\r\n");
    open_channel(m.channels(), "con", 3, ChannelMode::Write);
    write_text(m.channels(), 3, "shown");
    EXPECT_EQ(testing::screen_rows(m.test.video.grid())[0], "shown");
    // The channels are closed before the drive is checked, so a file that appeared as late as the
    // close would be noticed too.
    close_all_channels(m.channels());
    EXPECT_FALSE(m.drive.exists("NUL"));
    EXPECT_FALSE(m.drive.exists("PRN"));
}

// The reserved name without a colon reports an unbound port as 71, while "lpt1:" through the
// printer device gives 24. As there, the open itself succeeds.
TEST(OperatingSystemDevices, UnboundPrinterIsAnError) {
    ChannelMachine m;
    open_channel(m.channels(), "lpt2", 1, ChannelMode::Write);
    EXPECT_EQ(error_number([&] { write_text(m.channels(), 1, "x"); }), 71);
}

}  // namespace
}  // namespace ondrel::runtime
