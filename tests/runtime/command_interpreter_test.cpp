// Finding the command interpreter in the environment block, and the tail it is given.
#include "runtime/command_interpreter.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ondrel::runtime::command_interpreter_path;
using ondrel::runtime::command_tail_text;

// The result has three outcomes to keep apart: a path, an empty string when COMSPEC is present
// with nothing after it, and nullopt when no string carries that exact name.
TEST(CommandInterpreter, FoundByTheFirstStringNamedExactlyComspec) {
    struct Case {
        const char* name;
        std::vector<std::string> strings;
        std::optional<std::string> path;
    };
    // After the name, one '=' or blank is taken as the separator and then leading blanks are
    // skipped. In "COMSPEC==x" the second '=' therefore belongs to the path. "COMSPECS=/no" is
    // passed over because an S stands where the separator should be.
    const Case cases[] = {
        {.name = "equals sign", .strings = {"PATH=/bin", "COMSPEC=/bin/sh"}, .path = "/bin/sh"},
        {.name = "blanks after the sign skipped",
         .strings = {"COMSPEC=  /bin/sh"},
         .path = "/bin/sh"},
        {.name = "a blank instead of the sign", .strings = {"COMSPEC /bin/sh"}, .path = "/bin/sh"},
        {.name = "only one character is the separator", .strings = {"COMSPEC==x"}, .path = "=x"},
        {.name = "name alone", .strings = {"COMSPEC"}, .path = ""},
        {.name = "blanks only", .strings = {"COMSPEC=   "}, .path = ""},
        {.name = "first of two", .strings = {"COMSPEC=/a", "COMSPEC=/b"}, .path = "/a"},
        {.name = "longer name skipped",
         .strings = {"COMSPECS=/no", "COMSPEC=/yes"},
         .path = "/yes"},
        {.name = "case matters",
         .strings = {"comspec=/bin/sh", "Comspec=/bin/sh"},
         .path = std::nullopt},
        {.name = "name inside another", .strings = {"XCOMSPEC=/bin/sh"}, .path = std::nullopt},
        {.name = "empty block", .strings = {}, .path = std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(command_interpreter_path(c.strings), c.path);
    }
}

// An empty command gives an empty tail, without the switch. Otherwise three characters, "/C ", go
// in front of at most 124 from the command, so the longest tail has 127.
TEST(CommandInterpreter, TailIsSwitchBlankAndTheCommandCutTo124) {
    EXPECT_EQ(command_tail_text(""), "");
    EXPECT_EQ(command_tail_text("dir"), "/C dir");
    // The command's own leading blank is kept, which is why two blanks follow the switch.
    EXPECT_EQ(command_tail_text(" dir"), "/C  dir");
    EXPECT_EQ(command_tail_text(std::string(124, 'a')), "/C " + std::string(124, 'a'));
    EXPECT_EQ(command_tail_text(std::string(200, 'a') + "b"), "/C " + std::string(124, 'a'));
}

}  // namespace
