// The manual as a user meets it: formatted by groff with its tables, as man does, for a UTF-8
// terminal and for the plain ASCII of the C locale, without a single warning (a warning is printed
// on the user's terminal above the page, and what it warns about is missing from the page).
#include <gtest/gtest.h>

#include <string>

#include "support/program_run.hpp"

namespace ondrel::testing {
namespace {

TEST(Manual, FormatsWithoutWarningsForEveryTerminal) {
    if (!program_on_path("groff")) {
        GTEST_SKIP() << "no groff here";
    }
    const std::string page = std::string(ONDREL_SOURCE_DIR) + "/docs/ondrel.1";
    for (const char* device : {"utf8", "ascii"}) {
        SCOPED_TRACE(device);
        const ProgramOutcome outcome =
            run_program({.program = "groff",
                         .arguments = {"-t", "-man", "-ww", std::string("-T") + device, page}});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.errors, "");
        EXPECT_NE(outcome.output.find("ondrel - a DOS-style command shell"), std::string::npos);
    }
}

}  // namespace
}  // namespace ondrel::testing
