// The fatal error report: always on a fresh row, the location part only when a place is known,
// no line end after it.
#include "runtime/program_end.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "runtime/channels.hpp"
#include "support/channel_machine.hpp"
#include "support/test_machine.hpp"

namespace {

using ondrel::platform::Position;
using ondrel::runtime::Console;
using ondrel::runtime::FatalError;

TEST(FatalErrorReport, StartsOnANewRow) {
    struct Case {
        const char* name;
        std::string before;  // written at row 1 before the report
        FatalError error;
        int report_row;
        std::string report;
    };
    // The report moves to a new row even when the current one is empty: with nothing written it
    // stands on row 2, and after 80 characters, which fill row 1 exactly, it stands on row 3 with
    // row 2 left blank. A location of 0 means that no place is known, and the part from "at" on is
    // left out.
    const Case cases[] = {
        {.name = "mid-row",
         .before = "abc",
         .error = {53, 635},
         .report_row = 2,
         .report = "Error 53 at pgm-ctr: 635"},
        {.name = "at column 1 the row stays empty",
         .before = std::string(80, 'x'),
         .error = {5, 7},
         .report_row = 3,
         .report = "Error 5 at pgm-ctr: 7"},
        {.name = "no place known",
         .before = "",
         .error = {242, 0},
         .report_row = 2,
         .report = "Error 242"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ondrel::testing::TestMachine test;
        Console console(test.video, test.keyboard);
        ondrel::runtime::console_start(console);
        ondrel::runtime::console_write_text(console, c.before);
        ondrel::runtime::report_fatal_error(console, c.error);
        const auto rows = ondrel::testing::screen_rows(test.video.grid());
        // Report rows count from 1, the vector from 0.
        EXPECT_EQ(rows[static_cast<std::size_t>(c.report_row - 1)], c.report);
        // The cursor stays right behind the last character: "Error 242" has 9, so it stands in
        // column 10.
        EXPECT_EQ(console.cursor(),
                  (Position{c.report_row, static_cast<int>(c.report.size()) + 1}));
    }
}

TEST(FatalErrorReport, OnTheBottomRowTheWindowScrolls) {
    ondrel::testing::TestMachine test;
    Console console(test.video, test.keyboard);
    ondrel::runtime::console_start(console);
    // 23 line ends lead from row 1 to row 24, the last row that scrolls. The line break before the
    // report then pushes "last" up to row 23, and row 25 stays empty.
    for (int i = 0; i < 23; ++i) {
        ondrel::runtime::console_line_end(console);
    }
    ondrel::runtime::console_write_text(console, "last");
    ondrel::runtime::report_fatal_error(console, FatalError{62, 12});
    const auto rows = ondrel::testing::screen_rows(test.video.grid());
    EXPECT_EQ(rows[22], "last");
    EXPECT_EQ(rows[23], "Error 62 at pgm-ctr: 12");
    EXPECT_EQ(rows[24], "");
}

TEST(NormalEnd, WaitsForThePrinterCommandsAndTellsOneThatFailed) {
    // A printer command reads to the end of its input, which comes at the end of the run: how
    // it ended is known only then. A failure is the printer's I/O error.
    struct Case {
        const char* name;
        std::string command;
        // Empty when the end of the run raises no error.
        std::optional<int> error;
    };
    const Case cases[] = {
        {.name = "printed", .command = "cat > out", .error = std::nullopt},
        {.name = "failed", .command = "cat > out; exit 1", .error = 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the machine, so it is destroyed after it and the directory outlives the
        // printer command that writes there.
        ondrel::testing::TemporaryDirectory spool;
        ondrel::platform::PortBindings bindings;
        // The braces make the whole command depend on the cd. Without them the "; exit 1" of the
        // second case would stand outside the && list and run even if the directory could not be
        // entered.
        bindings.printers[0] = "|cd '" + spool.path().string() + "' && { " + c.command + "; }";
        ondrel::testing::ChannelMachine m(bindings);
        ondrel::runtime::open_channel(m.channels(), "LPT1:", 2,
                                      ondrel::runtime::ChannelMode::Write);
        ondrel::runtime::write_text(m.channels(), 2, "to print");
        // Closing the channel raises nothing, even for the command that will fail; an error thrown
        // here would escape the check below and fail the test.
        ondrel::runtime::close_channel(m.channels(), 2);
        EXPECT_EQ(ondrel::testing::error_number([&] { ondrel::runtime::normal_end(m.runtime); }),
                  c.error);
        // Readable at this point because the end of the run has waited for the command. The text
        // arrives complete in the failing case as well, as cat finishes before the exit.
        EXPECT_EQ(spool.read_file("out"), "to print");
    }
}

}  // namespace
