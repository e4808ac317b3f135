// Line ends read through each kind of channel in whole runs: a disk file and the serial port
// "COM1:" take CR LF as one line end (also when the LF is the first byte of the next block),
// while DOS's own AUX, an operating-system character device on the same port, keeps the LF.
// On the port the LF of a CR LF may arrive after its CR has been read: it still ends no line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "reliability/fault_support.hpp"
#include "support/shell_harness.hpp"

namespace {

using ondrel::testing::ShellHarness;
using ondrel::testing::TemporaryDirectory;

// COM1 bound to a file outside the drive that holds the bytes the port receives.
ondrel::platform::PortBindings serial_line(const TemporaryDirectory& wire,
                                           const std::string& received) {
    wire.write_file("com1", received);
    ondrel::platform::PortBindings bindings;
    bindings.serial[0] = (wire.path() / "com1").string();
    return bindings;
}

TEST(DeviceLineEnds, CopiedLinesByDeviceAndLineEnd) {
    const std::string long_line(127, 'a');
    struct Case {
        const char* source;  // "w.txt" is the disk file holding the bytes
        std::string bytes;
        std::string copied;
    };
    const Case cases[] = {
        {.source = "com1:", .bytes = "hello\r\nworld\r\n", .copied = "hello\r\nworld\r\n"},
        {.source = "w.txt", .bytes = "hello\r\nworld\r\n", .copied = "hello\r\nworld\r\n"},
        {.source = "aux", .bytes = "hello\r\nworld\r\n", .copied = "hello\r\n\nworld\r\n\n\r\n"},
        {.source = "com1:", .bytes = "hello\rworld\r", .copied = "hello\r\nworld\r\n"},
        {.source = "w.txt", .bytes = "hello\rworld\r", .copied = "hello\r\nworld\r\n"},
        {.source = "aux", .bytes = "hello\rworld\r", .copied = "hello\r\nworld\r\n"},
        {.source = "com1:", .bytes = "hello\nworld\n", .copied = "hello\nworld\n\r\n"},
        {.source = "w.txt", .bytes = "hello\nworld\n", .copied = "hello\nworld\n\r\n"},
        {.source = "aux", .bytes = "hello\nworld\n", .copied = "hello\nworld\n\r\n"},
        // The CR is the last byte of a 128-byte block and the LF the first of the next.
        {.source = "com1:", .bytes = long_line + "\r\nb\r\n", .copied = long_line + "\r\nb\r\n"},
        {.source = "w.txt", .bytes = long_line + "\r\nb\r\n", .copied = long_line + "\r\nb\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + testing::PrintToString(c.bytes));
        TemporaryDirectory wire;
        ShellHarness harness(serial_line(wire, c.bytes));
        harness.drive.write_file("W.TXT", c.bytes);
        harness.type_lines({std::string("copy ") + c.source + " out.txt"});
        EXPECT_EQ(harness.run(), 0);
        EXPECT_EQ(harness.screen().find("Error"), std::string::npos) << harness.screen();
        EXPECT_EQ(harness.drive.read_file("out.txt"), c.copied);
    }
}

TEST(DeviceLineEnds, ListOfTheSerialPortShowsEachLine) {
    TemporaryDirectory wire;
    ShellHarness harness(serial_line(wire, "hello\r\nworld\r\n"));
    harness.type_lines({"list com1:"});
    EXPECT_EQ(harness.run(), 0);
    std::vector<std::string> rows = harness.rows();
    ASSERT_GE(rows.size(), 9U);
    EXPECT_EQ(rows[5], "07:05:09 03-09-2003>list com1:");
    EXPECT_EQ(rows[6], "hello");
    EXPECT_EQ(rows[7], "world");
    EXPECT_EQ(rows[8], "07:05:09 03-09-2003>");
}

TEST(DeviceLineEnds, TheLfOfACrLfThatArrivesLaterOnTheSerialPortEndsNoLine) {
    struct Case {
        std::string first;  // received before the first "list com1:"
        std::string later;  // received between the two
        std::vector<std::string> second_list;
    };
    const Case cases[] = {
        {.first = "hello\r", .later = "\nworld\r\n", .second_list = {"world"}},
        {.first = "hello\r", .later = "\n", .second_list = {}},
        {.first = "hello\r", .later = "x\r\n", .second_list = {"x"}},
        {.first = "hello\r\n", .later = "\nworld\r\n", .second_list = {"\nworld"}},
    };
    const std::string prompt = "07:05:09 03-09-2003>";
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.first + c.later));
        TemporaryDirectory wire;
        ShellHarness harness(serial_line(wire, c.first));
        ondrel::testing::HookedKeyboard keys;
        keys.line("list com1:")
            .then([&] { std::ofstream(wire.path() / "com1", std::ios::app) << c.later; })
            .line("list com1:");
        harness.machine.keyboard = &keys;
        EXPECT_EQ(harness.run(), 0);
        std::vector<std::string> expected = {prompt + "list com1:", "hello", prompt + "list com1:"};
        expected.insert(expected.end(), c.second_list.begin(), c.second_list.end());
        expected.push_back(prompt);
        std::vector<std::string> rows = harness.rows();
        rows.erase(rows.begin(), rows.begin() + 5);
        while (!rows.empty() && rows.back().empty())
            rows.pop_back();
        EXPECT_EQ(rows, expected) << harness.screen();
    }
}

}  // namespace
