// The number in an error report names its place: the built program's report of a failing
// command gives the place's number from the table, and `ondrel --where N` says what the shell
// was doing there, for every place of the table.
#include "runtime/error_places.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace ondrel::testing {
namespace {

// The program's standard output for the words, with the input given; its exit status.
std::string output_of(const TemporaryDirectory& directory, const std::string& words, int& status,
                      const std::string& input = "") {
    directory.write_file("input", input);
    const std::string command = "cd " + shell_quoted(directory.path().string()) + " && " +
                                shell_quoted(ONDREL_BINARY) + " " + words + " < input 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    const int raw = ::pclose(pipe);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

TEST(ErrorPlaces, WhereAnswersForEveryPlace) {
    TemporaryDirectory directory;
    for (const runtime::PlaceRow& row : runtime::place_rows) {
        const std::string number = std::to_string(runtime::place_number(row.place));
        SCOPED_TRACE(number);
        int status = -1;
        EXPECT_EQ(output_of(directory, "--where " + number, status),
                  std::string(row.command) + ": " + std::string(row.operation) + "\n");
        EXPECT_EQ(status, 0);
    }
    int status = -1;
    const std::string refused = output_of(directory, "--where 99999", status);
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
        const std::string transcript = output_of(directory, "", status, std::string(c.line) + "\n");
        EXPECT_NE(transcript.find(std::string("\n") + c.report + "\n"), std::string::npos)
            << transcript;
        const std::string number =
            std::string(c.report).substr(std::string(c.report).rfind(' ') + 1);
        EXPECT_EQ(output_of(directory, "--where " + number, status), std::string(c.place) + "\n");
    }
}

}  // namespace
}  // namespace ondrel::testing
