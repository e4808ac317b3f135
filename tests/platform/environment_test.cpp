// The DOS environment block: a value is found by its exact name, and SHELL stands in for a
// COMSPEC the host does not name.
#include "platform/environment.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ondrel::platform::Environment;

// Builds environments from lists of NAME=value strings and checks the lookup of a value and the
// block made for DOS. The lookup works on the strings as given, while for_dos first derives a new
// list from those of the host. Each case has its own object, so nothing carries over.
TEST(Environment, ValueOfTheFirstStringWithExactlyTheName) {
    struct Case {
        const char* name;
        std::vector<std::string> strings;
        std::optional<std::string> value;
    };
    // An empty value and a missing name are different answers: "HOME=" gives an empty string,
    // while "HOME" without the sign gives none.
    const Case cases[] = {
        {.name = "found", .strings = {"PATH=/bin", "HOME=/root"}, .value = "/root"},
        {.name = "empty value", .strings = {"HOME="}, .value = ""},
        {.name = "first of two", .strings = {"HOME=/a", "HOME=/b"}, .value = "/a"},
        {.name = "longer name", .strings = {"HOMEDIR=/x"}, .value = std::nullopt},
        {.name = "name inside another", .strings = {"MYHOME=/x"}, .value = std::nullopt},
        {.name = "no equals sign", .strings = {"HOME"}, .value = std::nullopt},
        {.name = "case counts", .strings = {"home=/x"}, .value = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Environment(c.strings).value("HOME"), c.value);
    }
}

TEST(Environment, ShellStandsInForAMissingComspec) {
    struct Case {
        const char* name;
        std::vector<std::string> host;
        std::vector<std::string> block;
    };
    // The host's strings keep their order, and the added COMSPEC goes to the end. An empty COMSPEC
    // counts as named, so no second one is appended.
    const Case cases[] = {
        {.name = "shell only",
         .host = {"SHELL=/bin/sh", "PATH=/bin"},
         .block = {"SHELL=/bin/sh", "PATH=/bin", "COMSPEC=/bin/sh"}},
        {.name = "comspec named",
         .host = {"COMSPEC=/x", "SHELL=/bin/sh"},
         .block = {"COMSPEC=/x", "SHELL=/bin/sh"}},
        {.name = "neither", .host = {"PATH=/bin"}, .block = {"PATH=/bin"}},
        {.name = "empty comspec is named",
         .host = {"COMSPEC=", "SHELL=/bin/sh"},
         .block = {"COMSPEC=", "SHELL=/bin/sh"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Environment::for_dos(c.host).strings(), c.block);
    }
}

}  // namespace
