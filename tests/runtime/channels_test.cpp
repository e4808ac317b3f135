// The text file channels on a temporary drive: the line rules byte for byte (also across the
// 128-byte buffer edge), the bytes written, the open order and its errors, length, close and
// the channel numbers.
#include "runtime/channels.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/channel_machine.hpp"

namespace ondrel::runtime {
namespace {

using testing::ChannelMachine;
using testing::error_number;

// Asks for the end before each read, because reading at the end is error 62. Returns at the first
// nonzero answer, which is -1 at the end of the text, and leaves the channel open.
std::vector<Text> read_all(Channels& channels, ChannelNumber number) {
    std::vector<Text> lines;
    while (channel_at_end(channels, number) == 0)
        lines.push_back(read_line(channels, number));
    return lines;
}

// The expected lists fix the rules: a CR ends a line and takes one LF directly behind it, an LF
// elsewhere is ordinary text, and Ctrl-Z ends the text whatever follows. A last line without an
// end still counts, but an end at the very end of the file starts no further line.
TEST(ChannelReading, LineEndsByteExact) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Text> lines;
    };
    // 127 characters put the CR at byte 128, the last of the first buffer. The reader must fetch
    // the next buffer to learn whether an LF follows, and must keep the byte it finds there if it
    // is something else, as the Z below.
    const std::string x127(127, 'x');
    // Spans three buffers: 128 + 128 + 44 bytes.
    const std::string long_line(300, 'L');
    // Exactly the limit, which still has to be read; one byte more is error 15, tested further
    // down.
    const std::string longest(max_text_length, 'M');
    // The literals with NULs give their length, 7, as they would otherwise end at the first one.
    // "\x1a" and "def" are separate literals because a hex escape takes in the hex digits after
    // it, and d, e and f are such digits.
    const Case cases[] = {
        {.name = "empty file", .bytes = "", .lines = {}},
        {.name = "two lines cr lf", .bytes = "a\r\nb\r\n", .lines = {"a", "b"}},
        {.name = "empty second line", .bytes = "a\r\n\r\n", .lines = {"a", ""}},
        {.name = "last line unterminated", .bytes = "a\r\nb", .lines = {"a", "b"}},
        {.name = "lone lf ends nothing", .bytes = "a\nb\nc\n", .lines = {"a\nb\nc\n"}},
        {.name = "lone cr ends lines", .bytes = "a\rb\rc", .lines = {"a", "b", "c"}},
        {.name = "cr lf cr", .bytes = "a\r\n\rb", .lines = {"a", "", "b"}},
        {.name = "lf cr is not a pair", .bytes = "a\n\rb", .lines = {"a\n", "b"}},
        {.name = "cr at byte 128, lf at 129", .bytes = x127 + "\r\nnext", .lines = {x127, "next"}},
        {.name = "cr at byte 128, no lf", .bytes = x127 + "\rZnext", .lines = {x127, "Znext"}},
        {.name = "cr lf at bytes 127 and 128",
         .bytes = std::string(126, 'y') + "\r\n\r\n",
         .lines = {std::string(126, 'y'), ""}},
        {.name = "ctrl-z ends the text",
         .bytes = "abc\x1a"
                  "def\r\n",
         .lines = {"abc"}},
        {.name = "only ctrl-z", .bytes = "\x1a", .lines = {}},
        {.name = "ctrl-z after a line end", .bytes = "abc\r\n\x1a\r\n", .lines = {"abc"}},
        {.name = "ctrl-z before a cr in one buffer", .bytes = "ab\x1a\r\ncd\r\n", .lines = {"ab"}},
        {.name = "ctrl-z in the second buffer of a line",
         .bytes = std::string(200, 'q') + "\x1a" + "rest\r\n",
         .lines = {std::string(200, 'q')}},
        {.name = "nul and escape kept",
         .bytes = std::string("a\0b\x1b[2J", 7) + "\r\n",
         .lines = {std::string("a\0b\x1b[2J", 7)}},
        {.name = "300-byte line", .bytes = long_line + "\r\nz", .lines = {long_line, "z"}},
        {.name = "longest line", .bytes = longest + "\r\n", .lines = {longest}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelMachine m;
        m.drive.write_file("IN.TXT", c.bytes);
        open_channel(m.channels(), "in.txt", 1, ChannelMode::Read);
        EXPECT_EQ(read_all(m.channels(), 1), c.lines);
        // Nothing more, and it stays so.
        EXPECT_EQ(channel_at_end(m.channels(), 1), -1);
        // At the end, at-end answers -1 and a read is error 62.
        EXPECT_EQ(error_number([&] { read_line(m.channels(), 1); }), 62);
        // The failed read must not have moved the channel away from its end.
        EXPECT_EQ(channel_at_end(m.channels(), 1), -1);
        close_channel(m.channels(), 1);
    }
}

// The lines vary in length, with 0 to 36 dots, so their ends fall at many different places in the
// 128-byte buffers. A byte lost or read twice at a refill would change some line and fail the
// comparison.
TEST(ChannelReading, ManyBuffersInARow) {
    ChannelMachine m;
    std::string bytes;
    std::vector<Text> expected;
    for (int i = 0; i < 700; ++i) {
        Text line =
            "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), '.');
        expected.push_back(line);
        // Every third line ends in a lone CR, with the "l" of the next line behind it. The last
        // one, 699, is among these, so the file ends in a CR and the search for its LF meets the
        // end of the file; that must not add an empty line.
        bytes += line + (i % 3 == 0 ? "\r" : "\r\n");
    }
    m.drive.write_file("BIG.TXT", bytes);
    open_channel(m.channels(), "BIG.TXT", 3, ChannelMode::Read);
    EXPECT_EQ(read_all(m.channels(), 3), expected);
}

// One character over the limit: the read fails with 15 rather than returning a shortened line.
TEST(ChannelReading, LineLongerThanTheLongestTextIsError15) {
    ChannelMachine m;
    m.drive.write_file("LONG.TXT", std::string(max_text_length + 1, 'x') + "\r\nshort\r\n");
    open_channel(m.channels(), "long.txt", 1, ChannelMode::Read);
    EXPECT_EQ(error_number([&] { read_line(m.channels(), 1); }), 15);
}

// Looks at the file on disk while the channel is still open, so text held back in a buffer until
// the close would be noticed.
TEST(ChannelWriting, WritesCrLfAndEachItemAsItIs) {
    ChannelMachine m;
    m.drive.write_file("OUT.TXT", "old contents that must go");
    open_channel(m.channels(), "out.txt", 2, ChannelMode::Write);
    // Emptied by the open, before anything is written.
    EXPECT_EQ(m.drive.read_file("OUT.TXT"), "");
    write_text(m.channels(), 2, "abc");
    EXPECT_EQ(m.drive.read_file("OUT.TXT"), "abc");
    write_line_end(m.channels(), 2);
    // An empty item adds no bytes, so the line end after it makes an empty line.
    write_text(m.channels(), 2, "");
    write_line_end(m.channels(), 2);
    // Ctrl-Z, NUL and LF go out unchanged, with no CR put before the LF. The length is given
    // because of the NUL; the file then holds 3 + 2 + 2 + 3 = 10 bytes.
    write_text(m.channels(), 2, std::string("\x1a\0\n", 3));
    // Every item is at the operating system the moment it is written.
    EXPECT_EQ(m.drive.read_file("OUT.TXT"), std::string("abc\r\n\r\n\x1a\0\n", 10));
    close_channel(m.channels(), 2);
    EXPECT_EQ(m.drive.read_file("OUT.TXT"), std::string("abc\r\n\r\n\x1a\0\n", 10));
}

// Emptying belongs to the open, and the close adds no end mark of its own.
TEST(ChannelWriting, OpenForWriteEmptiesEvenWithoutWrites) {
    ChannelMachine m;
    m.drive.write_file("KEEP.TXT", "data");
    open_channel(m.channels(), "KEEP.TXT", 1, ChannelMode::Write);
    close_channel(m.channels(), 1);
    EXPECT_EQ(m.drive.read_file("KEEP.TXT"), "");
}

// Asks for the length on a read, a write and an update channel, and each time checks that the
// channel or the file is as it was before.
TEST(ChannelLength, DiskFileLengthKeepsThePosition) {
    ChannelMachine m;
    std::string bytes;
    // Each round adds 65 bytes, 63 characters and CR LF. The loop stops at 1077 * 65 = 70005, and
    // the resize cuts that to 70000, a length that does not fit in 16 bits.
    while (bytes.size() < 70000)
        bytes += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopq\r\n";
    bytes.resize(70000);
    m.drive.write_file("SIZE.TXT", bytes);
    open_channel(m.channels(), "size.txt", 4, ChannelMode::Read);
    Text first = read_line(m.channels(), 4);
    EXPECT_EQ(channel_length(m.channels(), 4), 70000);
    // The lines are alike, so the second equals the first. Its CR is byte 129 of the file, so this
    // read has to fetch the second buffer after the length was asked for.
    EXPECT_EQ(read_line(m.channels(), 4), first);
    close_channel(m.channels(), 4);

    open_channel(m.channels(), "grow.txt", 5, ChannelMode::Write);
    write_text(m.channels(), 5, "abc");
    // Asking in the middle of writing must leave the position at the end: the next text has to
    // follow "abc", not write over it.
    EXPECT_EQ(channel_length(m.channels(), 5), 3);
    write_text(m.channels(), 5, "def");
    close_channel(m.channels(), 5);
    EXPECT_EQ(m.drive.read_file("grow.txt"), "abcdef");

    // Opening for update must not empty the file, and asking for its length must not change it.
    open_channel(m.channels(), "SIZE.TXT", 6, ChannelMode::Update);
    EXPECT_EQ(channel_length(m.channels(), 6), 70000);
    close_channel(m.channels(), 6);
    EXPECT_EQ(m.drive.read_file("SIZE.TXT"), bytes);
}

// Unlike an open for write, an update open leaves the contents alone; unlike an open for read, it
// makes a file that is missing.
TEST(ChannelOpening, UpdateCreatesAMissingFileAndKeepsAnExistingOne) {
    ChannelMachine m;
    m.drive.write_file("HAS.TXT", "12345");
    open_channel(m.channels(), "has.txt", 1, ChannelMode::Update);
    open_channel(m.channels(), "new.txt", 2, ChannelMode::Update);
    EXPECT_EQ(channel_length(m.channels(), 1), 5);
    EXPECT_EQ(channel_length(m.channels(), 2), 0);
    // Closes both channels in one call; the checks below then look at the drive itself.
    close_all_channels(m.channels());
    EXPECT_EQ(m.drive.read_file("HAS.TXT"), "12345");
    EXPECT_TRUE(m.drive.exists("new.txt"));
}

TEST(ChannelOpening, ReadOnlyFileIsRefusedForWriteAndOpensForUpdate) {
    ChannelMachine m;
    m.drive.write_file("RO.TXT", "keep me\r\n");
    // replace sets the mode to owner-read alone, which takes away the write permission.
    std::filesystem::permissions(m.host_path("RO.TXT"), std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    // Refused by the file services themselves, also when the program runs as root.
    EXPECT_EQ(error_number([&] { open_channel(m.channels(), "ro.txt", 1, ChannelMode::Write); }),
              75);
    // The refused open must leave number 1 free, as the update open below takes it.
    EXPECT_FALSE(channel_open(m.channels(), 1));
    // A refusal that came after the emptying would show here.
    EXPECT_EQ(m.drive.read_file("RO.TXT"), "keep me\r\n");
    open_channel(m.channels(), "ro.txt", 1, ChannelMode::Update);
    EXPECT_EQ(channel_length(m.channels(), 1), 9);
    // The same file is now open twice, for update on 1 and for reading on 2, and neither open
    // refuses the other. The length above is 7 characters plus CR LF, 9 bytes.
    open_channel(m.channels(), "ro.txt", 2, ChannelMode::Read);
    EXPECT_EQ(read_line(m.channels(), 2), "keep me");
}

// The names differ in case but reach the same file, so the second open is refused with 70.
TEST(ChannelOpening, WritingAFileOpenElsewhereIsASharingViolation) {
    ChannelMachine m;
    m.drive.write_file("SRC.TXT", "precious\r\n");
    open_channel(m.channels(), "src.txt", 1, ChannelMode::Read);
    EXPECT_EQ(error_number([&] { open_channel(m.channels(), "SRC.TXT", 2, ChannelMode::Write); }),
              70);
    EXPECT_FALSE(channel_open(m.channels(), 2));
    // The first channel reads on undisturbed, and the text is still there: the conflict was found
    // before the file was emptied.
    EXPECT_EQ(read_all(m.channels(), 1), std::vector<Text>{"precious"});
    EXPECT_EQ(m.drive.read_file("SRC.TXT"), "precious\r\n");
}

// The second name is the short alias of the long one: spaces dropped, the first six letters, "~1",
// and the extension cut from "text" to "tex".
TEST(ChannelOpening, NamesAreCaseInsensitiveAndAliasesWork) {
    ChannelMachine m;
    m.drive.write_file("Mixed.Txt", "mixed\r\n");
    m.drive.write_file("a long file name.text", "long\r\n");
    open_channel(m.channels(), "mIxEd.tXt", 1, ChannelMode::Read);
    EXPECT_EQ(read_line(m.channels(), 1), "mixed");
    open_channel(m.channels(), "alongf~1.tex", 2, ChannelMode::Read);
    EXPECT_EQ(read_line(m.channels(), 2), "long");
}

// A failed open must leave nothing behind: no record in the list, and a number that can be opened
// straight away.
TEST(ChannelOpening, ErrorsLeaveTheNumberFree) {
    struct Case {
        const char* name;
        Text file;
        ChannelMode mode;
        int error;
    };
    // Wildcards are 64, even behind a device name. A missing file is 53, but a missing folder is
    // 76 for reading and writing alike. A device opened in a mode it does not offer is 54.
    const Case cases[] = {
        {.name = "empty name", .file = "", .mode = ChannelMode::Read, .error = 64},
        {.name = "star", .file = "*.txt", .mode = ChannelMode::Write, .error = 64},
        {.name = "question mark", .file = "a?.txt", .mode = ChannelMode::Read, .error = 64},
        {.name = "wildcard device", .file = "lpt1:*", .mode = ChannelMode::Write, .error = 64},
        {.name = "missing file", .file = "none.txt", .mode = ChannelMode::Read, .error = 53},
        {.name = "missing folder", .file = "nodir\\a.txt", .mode = ChannelMode::Write, .error = 76},
        {.name = "missing folder read",
         .file = "nodir\\a.txt",
         .mode = ChannelMode::Read,
         .error = 76},
        {.name = "keyboard for write", .file = "kybd:", .mode = ChannelMode::Write, .error = 54},
        {.name = "printer for read", .file = "LPT1:", .mode = ChannelMode::Read, .error = 54},
        {.name = "screen for read", .file = "scrn:", .mode = ChannelMode::Read, .error = 54},
        {.name = "null for update", .file = "null:", .mode = ChannelMode::Update, .error = 54},
        {.name = "serial for update", .file = "com1:", .mode = ChannelMode::Update, .error = 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelMachine m;
        m.drive.write_file("THERE.TXT", "x\r\n");
        EXPECT_EQ(error_number([&] { open_channel(m.channels(), c.file, 3, c.mode); }), c.error);
        EXPECT_FALSE(channel_open(m.channels(), 3));
        // Checks the list itself, so a half-made record would be seen even under another number.
        EXPECT_EQ(m.channels().first(), nullptr);
        open_channel(m.channels(), "there.txt", 3, ChannelMode::Read);
        EXPECT_EQ(read_line(m.channels(), 3), "x");
    }
}

// Fixes the order of the checks: the name first (64), then whether the number is taken (55).
TEST(ChannelOpening, OpenNumberIsError55AndStaysUntouched) {
    ChannelMachine m;
    m.drive.write_file("ONE.TXT", "one\r\n");
    m.drive.write_file("TWO.TXT", "two\r\n");
    open_channel(m.channels(), "one.txt", 1, ChannelMode::Read);
    EXPECT_EQ(error_number([&] { open_channel(m.channels(), "two.txt", 1, ChannelMode::Read); }),
              55);
    // The name is looked at first: a bad name is 64 even on an open number.
    EXPECT_EQ(error_number([&] { open_channel(m.channels(), "", 1, ChannelMode::Read); }), 64);
    // Neither refusal may close channel 1 or point it at another file.
    EXPECT_EQ(read_line(m.channels(), 1), "one");
}

// Channels 1 to 4 are open for read, write, update and on the null device, while 9 is not open. A
// number that is not open gives 52, and an operation that does not suit the mode gives 54.
TEST(ChannelOperations, ModeAndNumberErrors) {
    ChannelMachine m;
    m.drive.write_file("R.TXT", "r\r\n");
    open_channel(m.channels(), "r.txt", 1, ChannelMode::Read);
    open_channel(m.channels(), "w.txt", 2, ChannelMode::Write);
    open_channel(m.channels(), "u.txt", 3, ChannelMode::Update);
    open_channel(m.channels(), "null:", 4, ChannelMode::Write);
    Channels& ch = m.channels();
    struct Case {
        const char* name;
        std::function<void()> action;
        int error;
    };
    // An update channel takes neither reads nor writes of text; other tests here use it just for
    // its length.
    const Case cases[] = {
        {.name = "at end not open", .action = [&] { channel_at_end(ch, 9); }, .error = 52},
        {.name = "read not open", .action = [&] { read_line(ch, 9); }, .error = 52},
        {.name = "write not open", .action = [&] { write_text(ch, 9, "a"); }, .error = 52},
        {.name = "line end not open", .action = [&] { write_line_end(ch, 9); }, .error = 52},
        {.name = "length not open", .action = [&] { channel_length(ch, 9); }, .error = 52},
        {.name = "read a write channel", .action = [&] { read_line(ch, 2); }, .error = 54},
        {.name = "read an update channel", .action = [&] { read_line(ch, 3); }, .error = 54},
        {.name = "write a read channel", .action = [&] { write_text(ch, 1, "a"); }, .error = 54},
        {.name = "line end on read", .action = [&] { write_line_end(ch, 1); }, .error = 54},
        {.name = "write an update channel", .action = [&] { write_text(ch, 3, "a"); }, .error = 54},
        {.name = "at end of a write channel",
         .action = [&] { channel_at_end(ch, 2); },
         .error = 54},
        {.name = "at end of null", .action = [&] { channel_at_end(ch, 4); }, .error = 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_number(c.action), c.error);
    }
    // The cases share one machine, so this also shows that the refused operations on channel 1 did
    // not use up its line.
    EXPECT_EQ(read_line(ch, 1), "r");
}

// Follows one set of channels through opening and closing; each step relies on the numbers left in
// use by the one before.
TEST(ChannelNumbers, FreeNumberCloseAndCloseAll) {
    ChannelMachine m;
    Channels& ch = m.channels();
    EXPECT_EQ(free_channel_number(ch), 1);
    open_channel(ch, "null:", 2, ChannelMode::Write);
    open_channel(ch, "null:", 3, ChannelMode::Write);
    EXPECT_EQ(free_channel_number(ch), 1);
    // Asking does not reserve the number: the same one comes back until it is opened.
    EXPECT_EQ(free_channel_number(ch), 1);
    open_channel(ch, "a.txt", 1, ChannelMode::Write);
    close_channel(ch, 3);
    // Numbers 1 and 2 are in use, so the lowest free one is the 3 just closed.
    EXPECT_EQ(free_channel_number(ch), 3);
    // Closing a number that is not open does nothing.
    close_channel(ch, 3);
    close_channel(ch, -7);
    // The list holds the most recently opened first.
    open_channel(ch, "b.txt", -5, ChannelMode::Write);
    std::vector<ChannelNumber> order;
    // The records own their successors through next; the raw pointer here merely walks the list
    // and must not outlive it.
    for (ChannelRecord* r = ch.first(); r != nullptr; r = r->next.get())
        order.push_back(r->number);
    // Opened in the order 2, 3, 1, -5 and with 3 closed, the list reads -5, 1, 2 from its head.
    // Negative numbers are ordinary ones here.
    EXPECT_EQ(order, (std::vector<ChannelNumber>{-5, 1, 2}));
    write_text(ch, 1, "kept");
    close_all_channels(ch);
    EXPECT_EQ(ch.first(), nullptr);
    EXPECT_EQ(free_channel_number(ch), 1);
    // Closing the channels together must keep what was written through them.
    EXPECT_EQ(m.drive.read_file("a.txt"), "kept");
}

// The device names carry their colon as the fifth character, and what follows it does not count:
// "lpt1:anything" is still the printer.
TEST(ChannelNames, OnlyTheFirstFiveCharactersNameADevice) {
    ChannelMachine m;
    Channels& ch = m.channels();
    // Every spelling reaches the (unbound) printer, which times out.
    for (const char* name : {"LPT1:", "lpt1:", "Lpt1:\\some.txt", "lpt1:anything"}) {
        SCOPED_TRACE(name);
        open_channel(ch, name, 1, ChannelMode::Write);
        // The open succeeds without the printer being there; error 24 comes with the first write.
        EXPECT_EQ(error_number([&] { write_text(ch, 1, "x"); }), 24);
        // Number 1 is used again in the next round, where a channel left open would give 55.
        close_channel(ch, 1);
    }
    // Shorter or different names are no device.
    open_channel(ch, "null.txt", 1, ChannelMode::Write);
    write_text(ch, 1, "file");
    close_channel(ch, 1);
    EXPECT_EQ(m.drive.read_file("null.txt"), "file");
}

}  // namespace
}  // namespace ondrel::runtime
