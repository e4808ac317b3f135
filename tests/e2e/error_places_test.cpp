// The number in an error report names its place: the built program's report of a failing
// command gives the place's number from the table, and `ondrel --where N` says what the shell
// was doing there, for every place of the table.
#include "runtime/error_places.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {
namespace {

// The program's standard output and standard error for the words, with the input given; its
// exit status.
std::string output_of(const TemporaryDirectory& directory, std::vector<std::string> words,
                      int& status, const std::string& input = "") {
    const ProgramOutcome outcome = run_program({.arguments = std::move(words),
                                                .directory = directory.path(),
                                                .input = input,
                                                .errors_with_output = true});
    status = outcome.status;
    return outcome.output;
}

TEST(ErrorPlaces, WhereAnswersForEveryPlace) {
    TemporaryDirectory directory;
    for (const runtime::PlaceRow& row : runtime::place_rows) {
        const std::string number = std::to_string(runtime::place_number(row.place));
        SCOPED_TRACE(number);
        int status = -1;
        EXPECT_EQ(output_of(directory, {"--where", number}, status),
                  std::string(row.command) + ": " + std::string(row.operation) + "\n");
        EXPECT_EQ(status, 0);
    }
    int status = -1;
    const std::string refused = output_of(directory, {"--where", "99999"}, status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(refused.find("no place in the shell has the number '99999'"), std::string::npos)
        << refused;
}

TEST(ErrorPlaces, AReportNamesThePlaceThatFailed) {
    struct Case {
        const char* line;
        const char* report;
        const char* place;
    };
    const Case cases[] = {
        {"copy missing.txt new.txt", "Error 53 at pgm-ctr: 684",
         "copy: opening the source for reading"},
        {"list missing.txt", "Error 53 at pgm-ctr: 601",
         "list, view: opening the file for reading"},
        {"del missing.txt", "Error 53 at pgm-ctr: 411",
         "del, delete, erase: deleting the files that match"},
        {"time=99", "Error 5 at pgm-ctr: 201", "time=: setting the time"},
        {"cd nowhere", "Error 76 at pgm-ctr: 421", "dir, cd: changing the directory"},
    };
    TemporaryDirectory directory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int status = -1;
        const std::string transcript = output_of(directory, {}, status, std::string(c.line) + "\n");
        EXPECT_NE(transcript.find(std::string("\n") + c.report + "\n"), std::string::npos)
            << transcript;
        const std::string number =
            std::string(c.report).substr(std::string(c.report).rfind(' ') + 1);
        EXPECT_EQ(output_of(directory, {"--where", number}, status), std::string(c.place) + "\n");
    }
}

}  // namespace
}  // namespace ondrel::testing
