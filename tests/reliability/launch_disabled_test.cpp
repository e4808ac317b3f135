// A machine that cannot start programs (no launcher, as in the fuzzed runs): "execute", "open"
// and "run" end with the report DOS gives when exec is refused (75), or 5 when no command
// interpreter is named at all, and nothing after them runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "reliability/fault_support.hpp"
#include "support/shell_harness.hpp"

namespace ondrel::testing {
namespace {

TEST(LaunchDisabled, LaunchCommandsEndWithAReport) {
    struct Case {
        const char* name;
        std::string line;
        std::vector<std::string> environment;
        int error;
    };
    const Case cases[] = {
        {.name = "execute",
         .line = "execute echo hi",
         .environment = {"COMSPEC=/bin/sh"},
         .error = 75},
        {.name = "open, interactive",
         .line = "open",
         .environment = {"COMSPEC=/bin/sh"},
         .error = 75},
        {.name = "run", .line = "run echo hi", .environment = {"COMSPEC=/bin/sh"}, .error = 75},
        {.name = "no interpreter named",
         .line = "run echo hi",
         .environment = {"PATH=/bin"},
         .error = 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellHarness shell;
        shell.test.environment = platform::Environment(c.environment);
        shell.machine.launcher = nullptr;
        shell.test.keyboard.type_line(c.line);
        shell.test.keyboard.type_line("display not reached");
        ASSERT_EQ(shell.run(), 0);
        std::vector<std::string> rows = shell.rows();
        EXPECT_EQ(report_number(last_row(rows)), c.error) << shell.screen();
        EXPECT_EQ(shell.screen().find("\nnot reached"), std::string::npos) << shell.screen();
    }
}

}  // namespace
}  // namespace ondrel::testing
