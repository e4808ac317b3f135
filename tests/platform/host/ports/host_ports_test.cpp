// Printer and serial ports bound to temporary files, /dev/full, commands and FIFOs; unbound
// ports time out.
#include "platform/host/ports/host_ports.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/environment.hpp"
#include "support/background_processes.hpp"
#include "support/test_machine.hpp"

namespace ondrel::platform {
namespace {

using testing::TemporaryDirectory;

// Returns the status of the last byte; those of earlier bytes are overwritten, so a failure in the
// middle is not seen here. An empty string sends nothing and gives 0.
std::uint8_t send_all(Ports& ports, int port, const std::string& bytes) {
    std::uint8_t bits = 0;
    for (char c : bytes)
        bits = ports.printer_send(port, static_cast<std::uint8_t>(c)).bits;
    return bits;
}

// Blocks until the command at the other end has written its line to the FIFO: then whatever
// the command did before it is done.
std::string wait_for_fifo_line(const std::string& fifo) {
    // Opening a FIFO for reading waits until a writer opens it, and this is what holds the test
    // back until the command gets that far.
    int fd = ::open(fifo.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    std::string text;
    char c;
    // Reads up to the end of input, which comes when the last writer closes the FIFO, so the text
    // keeps its newline and would include more than one line.
    while (fd >= 0 && ::read(fd, &c, 1) == 1)
        text.push_back(c);
    if (fd >= 0)
        ::close(fd);
    return text;
}

TEST(PrinterPorts, FileBindingAppendsEachByte) {
    TemporaryDirectory dir;
    dir.write_file("printer.out", "old|");
    PortBindings bindings;
    // The bindings are indexed from 0 and the ports numbered from 1: printers[1] is port 2.
    bindings.printers[1] = (dir.path() / "printer.out").string();
    HostPorts ports(bindings);
    EXPECT_EQ(send_all(ports, 2, "AB\r\n"), PrinterStatus::ready);
    // The old contents stay in front, and CR LF reaches the file as two bytes without translation.
    // The file is read while the port is still open, so each byte must be written through rather
    // than held in a buffer.
    EXPECT_EQ(dir.read_file("printer.out"), "old|AB\r\n");
    EXPECT_EQ(ports.printer_status(2).bits, PrinterStatus::ready);
}

TEST(PrinterPorts, HostFailuresMapToTheStatusBits) {
    TemporaryDirectory dir;
    struct Case {
        const char* name;
        std::string binding;
        std::uint8_t status;
    };
    // /dev/full accepts the open and fails each write for lack of space, while the missing folder
    // already fails at the open. This separates out_of_paper from io_error.
    const Case cases[] = {
        {.name = "unbound", .binding = "", .status = PrinterStatus::timeout},
        {.name = "disk full", .binding = "/dev/full", .status = PrinterStatus::out_of_paper},
        {.name = "missing folder",
         .binding = (dir.path() / "no" / "such").string(),
         .status = PrinterStatus::io_error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortBindings bindings;
        bindings.printers[0] = c.binding;
        HostPorts ports(bindings);
        EXPECT_EQ(ports.printer_send(1, 'x').bits, c.status);
    }
    HostPorts none(PortBindings{});
    EXPECT_EQ(none.printer_status(3).bits, PrinterStatus::timeout);
    // Port 4 lies beyond the three printers bound in these tests and answers like an unbound one.
    EXPECT_EQ(none.printer_send(4, 'x').bits, PrinterStatus::timeout);
}

TEST(PrinterPorts, CommandBindingReceivesTheBytes) {
    TemporaryDirectory dir;
    std::string fifo = (dir.path() / "done").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string out = (dir.path() / "out").string();
    PortBindings bindings;
    // A leading "|" makes the binding a shell command. head ends after three bytes without needing
    // the end of input, so "finished" arrives while the port is still open; with cat the command
    // would wait for a close that this test never makes.
    bindings.printers[0] = "|head -c 3 > '" + out + "'; echo finished > '" + fifo + "'";
    HostPorts ports(bindings);
    EXPECT_EQ(send_all(ports, 1, "abc"), PrinterStatus::ready);
    // The wait has to come before the file is read: a ready status says that the byte was taken,
    // not that the command has written it out.
    EXPECT_EQ(wait_for_fifo_line(fifo), "finished\n");
    EXPECT_EQ(dir.read_file("out"), "abc");
}

TEST(PrinterPorts, CommandThatStoppedReadingIsAnIoError) {
    TemporaryDirectory dir;
    std::string fifo = (dir.path() / "closed").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    PortBindings bindings;
    // The shell closes its own standard input, the reading end of the pipe, before it writes to
    // the FIFO. Once the line has arrived, the next byte is certain to meet a pipe without a
    // reader.
    bindings.printers[0] = "|exec 0<&-; echo closed > '" + fifo + "'";
    HostPorts ports(bindings);
    // The first byte starts the command; it may or may not reach it before it closes its input.
    ports.printer_send(1, 'a');
    EXPECT_EQ(wait_for_fifo_line(fifo), "closed\n");
    // The program is still here: the broken pipe is a status, not a signal.
    EXPECT_EQ(ports.printer_send(1, 'b').bits, PrinterStatus::io_error);
}

TEST(PrinterPorts, CommandsAreWaitedForAtTheCloseAndWhatTheyLeftIsEnded) {
    // Each command reads the printer's bytes; some leave processes behind, which write their
    // numbers into "pids" first.
    struct Case {
        const char* name;
        std::string command;
        // The status expected from the close; the sends before it are ready in every case.
        std::uint8_t status;
        // How many process numbers the command writes into "pids", and so how many the test waits
        // for before closing.
        std::size_t processes = 0;
    };
    // The status follows the command's own shell: a job left behind does not spoil a ready. The
    // last case leaves the session and ignores the hang-up, so neither a signal to the command's
    // group nor SIGHUP alone would end it.
    const Case cases[] = {
        {.name = "printed", .command = "cat > out", .status = PrinterStatus::ready},
        {.name = "a failure status",
         .command = "cat > out; exit 3",
         .status = PrinterStatus::io_error},
        {.name = "ended by a signal",
         .command = "cat > out; kill -TERM $$",
         .status = PrinterStatus::io_error},
        {.name = "still printing after the time-out",
         .command = "echo $$ > pids; trap '' HUP; cat > out; while :; do sleep 1; done",
         .status = PrinterStatus::timeout,
         .processes = 1},
        {.name = "a job left behind",
         .command = "sleep 100 & echo $! > pids; cat > out",
         .status = PrinterStatus::ready,
         .processes = 1},
        {.name = "one in its own session, ignoring the hang-up",
         .command = "setsid sh -c 'trap \"\" HUP; echo $$ > pids; exec sleep 100' & cat > out",
         .status = PrinterStatus::ready,
         .processes = 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory dir;
        PortBindings bindings;
        // The braces put the whole command behind the cd. Without them a ";" or "&" within it
        // would end the && list, and a later part could run in the wrong directory.
        bindings.printers[1] = "|cd '" + dir.path().string() + "' && { " + c.command + "; }";
        // Short, so that the command that never ends costs the test 300 ms rather than a full
        // time-out.
        bindings.printer_timeout_ms = 300;
        HostPorts ports(bindings);
        EXPECT_EQ(send_all(ports, 2, "page"), PrinterStatus::ready);
        // The numbers have to be there before the close, which may end a process before it has
        // written its own.
        const std::vector<pid_t> left = testing::wait_for_pids(dir, c.processes);
        EXPECT_EQ(ports.printer_close(2).bits, c.status);
        EXPECT_EQ(dir.read_file("out"), "page");
        for (pid_t pid : left) {
            EXPECT_TRUE(testing::process_gone(pid)) << "process " << pid << " outlived the close";
        }
        // Ends whatever is still running if an expectation above failed, so that a sleep of 100
        // seconds does not outlive the test.
        testing::kill_all(left);
        // Closed again, or never used: nothing to tell.
        EXPECT_EQ(ports.printer_close(2).bits, PrinterStatus::ready);
        EXPECT_EQ(ports.printer_close(1).bits, PrinterStatus::ready);
    }
}

TEST(PrinterPorts, TheCloseOfOnePortLeavesTheOtherPortsCommandsAndAnsweredFaultsAreNotRepeated) {
    TemporaryDirectory dir;
    const std::string fifo = (dir.path() / "closed").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    PortBindings bindings;
    bindings.printers[0] = "|cat > '" + (dir.path() / "one").string() + "'";
    bindings.printers[1] = "|exec 0<&-; echo closed > '" + fifo + "'; exit 1";
    bindings.printers[2] = "|cat > '" + (dir.path() / "three").string() + "'";
    HostPorts ports(bindings);
    EXPECT_EQ(send_all(ports, 1, "first"), PrinterStatus::ready);
    ports.printer_send(2, 'a');
    EXPECT_EQ(wait_for_fifo_line(fifo), "closed\n");
    EXPECT_EQ(ports.printer_send(2, 'b').bits, PrinterStatus::io_error);
    EXPECT_EQ(send_all(ports, 3, "third"), PrinterStatus::ready);
    // The failed command's fault was answered at the byte; its close does not tell it again.
    EXPECT_EQ(ports.printer_close(2).bits, PrinterStatus::ready);
    EXPECT_EQ(ports.printer_close(1).bits, PrinterStatus::ready);
    // Port 3 goes on with the cat it started before the other two closes. Had that been ended, a
    // new one would open the file with ">" and empty it, leaving "!" instead of "third!".
    EXPECT_EQ(ports.printer_send(3, '!').bits, PrinterStatus::ready);
    EXPECT_EQ(ports.printer_close(3).bits, PrinterStatus::ready);
    EXPECT_EQ(dir.read_file("one"), "first");
    EXPECT_EQ(dir.read_file("three"), "third!");
}

// One file serves both directions: sending appends at its end, while receiving keeps its own
// place, which starts at the beginning.
TEST(SerialPorts, FileBindingIsLineOutAndLineIn) {
    TemporaryDirectory dir;
    dir.write_file("line", "xyz");
    PortBindings bindings;
    bindings.serial[2] = (dir.path() / "line").string();
    HostPorts ports(bindings);
    EXPECT_EQ(ports.serial_bytes_waiting(3), 3U);
    EXPECT_EQ(ports.serial_receive(3), std::optional<std::uint8_t>('x'));
    EXPECT_EQ(ports.serial_send(3, 'h'), SerialResult::ok);
    EXPECT_EQ(ports.serial_send(3, 'i'), SerialResult::ok);
    EXPECT_EQ(dir.read_file("line"), "xyzhi");
    // Three bytes at first, less the x received, plus h and i appended: 3 - 1 + 2 = 4.
    EXPECT_EQ(ports.serial_bytes_waiting(3), 4U);
    std::string received;
    while (auto byte = ports.serial_receive(3))
        received.push_back(static_cast<char>(*byte));
    EXPECT_EQ(received, "yzhi");
    EXPECT_EQ(ports.serial_bytes_waiting(3), 0U);
}

TEST(SerialPorts, FifoBindingLoopsBack) {
    TemporaryDirectory dir;
    std::string fifo = (dir.path() / "wire").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    PortBindings bindings;
    bindings.serial[0] = fifo;
    HostPorts ports(bindings);
    // An empty FIFO must answer at once with nothing, since a blocking read would hang here. The
    // port is its sole user, so the byte sent below comes back to the port itself.
    EXPECT_EQ(ports.serial_bytes_waiting(1), 0U);
    EXPECT_EQ(ports.serial_receive(1), std::nullopt);
    EXPECT_EQ(ports.serial_send(1, 'q'), SerialResult::ok);
    EXPECT_EQ(ports.serial_bytes_waiting(1), 1U);
    EXPECT_EQ(ports.serial_receive(1), std::optional<std::uint8_t>('q'));
}

TEST(SerialPorts, UnboundPortTimesOutAndHasNothing) {
    HostPorts ports(PortBindings{});
    for (int port = 1; port <= Ports::serial_count; ++port) {
        SCOPED_TRACE(port);
        EXPECT_EQ(ports.serial_send(port, 'a'), SerialResult::timeout);
        EXPECT_EQ(ports.serial_bytes_waiting(port), 0U);
        EXPECT_EQ(ports.serial_receive(port), std::nullopt);
    }
}

TEST(Ports, SettingsBindThePorts) {
    TemporaryDirectory dir;
    std::string printer = (dir.path() / "lpt3.txt").string();
    std::string serial = (dir.path() / "com2.txt").string();
    // The number in the name is the port number: ONDREL_LPT3 binds printer 3 and ONDREL_COM2
    // serial port 2. Ports without a setting stay unbound and time out, and neither file exists
    // until its port is used.
    Environment environment({"ONDREL_LPT3=" + printer, "ONDREL_COM2=" + serial, "OTHER=1"});
    auto ports = HostPorts::from_settings(environment);
    EXPECT_EQ(ports->printer_send(3, 'p').bits, PrinterStatus::ready);
    EXPECT_EQ(ports->printer_send(1, 'p').bits, PrinterStatus::timeout);
    EXPECT_EQ(ports->serial_send(2, 's'), SerialResult::ok);
    EXPECT_EQ(ports->serial_send(1, 's'), SerialResult::timeout);
    EXPECT_EQ(dir.read_file("lpt3.txt"), "p");
    EXPECT_EQ(dir.read_file("com2.txt"), "s");
}

}  // namespace
}  // namespace ondrel::platform
