// "--where N": the place of an error report's location, from the one table; a number the
// table does not hold is refused like any wrong option value.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "runtime/error_places.hpp"

namespace ondrel::app {
namespace {

using Action = StartRequest::Action;

TEST(PlaceOption, EveryPlaceOfTheTableIsAnswered) {
    for (const runtime::PlaceRow& row : runtime::place_rows) {
        const std::string number = std::to_string(runtime::place_number(row.place));
        SCOPED_TRACE(number);
        const std::vector<std::string_view> words = {"--where", number};
        StartRequest request = parse_command_line(words);
        ASSERT_EQ(request.action, Action::show_place) << request.refusal;
        EXPECT_EQ(place_text(request.place),
                  std::string(row.command) + ": " + std::string(row.operation) + "\n");
    }
    const std::vector<std::string_view> joined = {"--where=684"};
    EXPECT_EQ(place_text(parse_command_line(joined).place),
              "copy: opening the source for reading\n");
}

TEST(PlaceOption, ANumberNotInTheTableIsRefused) {
    for (std::string_view value : {"0", "100", "65536", "4294967296", "-1", "x", "", "684x"}) {
        SCOPED_TRACE(value);
        const std::vector<std::string_view> words = {"--where", value};
        StartRequest request = parse_command_line(words);
        EXPECT_EQ(request.action, Action::refuse);
        EXPECT_NE(request.refusal.find("no place in the shell has the number"), std::string::npos)
            << request.refusal;
    }
}

}  // namespace
}  // namespace ondrel::app
