// The manual as a user meets it: formatted by groff with its tables, as man does, for a UTF-8
// terminal and for the plain ASCII of the C locale, without a single warning (a warning is printed
// on the user's terminal above the page, and what it warns about is missing from the page).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace ondrel::testing {
namespace {

TEST(Manual, FormatsWithoutWarningsForEveryTerminal) {
    if (std::system("command -v groff > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no groff here";
    }
    TemporaryDirectory directory;
    const std::string page = std::string(ONDREL_SOURCE_DIR) + "/docs/ondrel.1";
    for (const char* device : {"utf8", "ascii"}) {
        SCOPED_TRACE(device);
        const std::string command = "groff -t -man -ww -T" + std::string(device) + " " +
                                    shell_quoted(page) + " > " +
                                    shell_quoted((directory.path() / "page").string()) + " 2> " +
                                    shell_quoted((directory.path() / "warnings").string());
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(directory.read_file("warnings"), "");
        EXPECT_NE(directory.read_file("page").find("ondrel - a DOS-style command shell"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace ondrel::testing
