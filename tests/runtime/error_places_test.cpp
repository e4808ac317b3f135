// The table of places: each number once, never 0, below the numbers of calls from outside the
// shell; and which sources count as the shell's own (those must name their places).
#include "runtime/error_places.hpp"

#include <gtest/gtest.h>

#include <set>

#include "runtime/fatal_error.hpp"

namespace ondrel::runtime {
namespace {

TEST(ErrorPlaces, EveryPlaceHasItsOwnSmallNumber) {
    std::set<std::uint32_t> numbers;
    // Taken by reference, because the address of the row is compared below: find_place must hand
    // back the row in the table itself, not a copy.
    for (const PlaceRow& row : place_rows) {
        const std::uint32_t number = place_number(row.place);
        SCOPED_TRACE(number);
        // insert reports false in second when the number is in the set already, so a duplicate
        // fails at its second row.
        EXPECT_TRUE(numbers.insert(number).second) << "given twice";
        EXPECT_GT(number, 0U);
        EXPECT_LT(number, 1000U);
        EXPECT_EQ(find_place(number), &row);
    }
    // The numbers just outside the table on either side find no row.
    EXPECT_EQ(find_place(0), nullptr);
    EXPECT_EQ(find_place(first_outside_location), nullptr);
}

TEST(ErrorPlaces, ACallFromOutsideTheShellIsNumberedAboveTheTable) {
    // Two separate calls, so each must get a number of its own.
    const CallSite here = SourceLocation::current();
    const CallSite there = SourceLocation::current();
    EXPECT_GE(here.location(), first_outside_location);
    EXPECT_GE(there.location(), first_outside_location);
    EXPECT_NE(here.location(), there.location());
    // constexpr makes the compiler prove that a named place turns into its number without running
    // any code.
    constexpr CallSite named = Place::copy_open_target;
    EXPECT_EQ(named.location(), 685U);
}

TEST(ErrorPlaces, TheShellsOwnSourcesAreKnownByTheirFolder) {
    struct Case {
        std::string_view file;
        bool shell;
    };
    // The folder must stand directly above the file: src/runtime/deeper/x.cpp is refused, and so
    // is a test whose path merely has src/shell further up. A relative path without a leading
    // slash counts too.
    const Case cases[] = {
        {"/home/u/ondrel/src/commands/text_files.cpp", true},
        {"/home/u/ondrel/src/shell/prompt_cycle.cpp", true},
        {"/home/u/ondrel/src/runtime/channels.hpp", true},
        {"src/runtime/channels.cpp", true},
        {"/home/u/ondrel/tests/shell/prompt_cycle_test.cpp", false},
        {"/home/u/src/shell/ondrel/tests/shell/prompt_cycle_test.cpp", false},
        {"/home/u/src/ondrel/src/platform/host/files/dos_delete.cpp", false},
        {"/home/u/ondrel/fuzz/command_line_fuzz.cpp", false},
        {"/home/u/ondrel/src/runtime/deeper/x.cpp", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(is_shell_source(c.file), c.shell);
    }
}

}  // namespace
}  // namespace ondrel::runtime
