// What README and the manual promise against what is there: every fuzz target is named in
// README, every option --help lists is in README's options and in the manual, and the manual's
// date is in ISO form.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/program_run.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;

std::string source_file(const std::string& relative) {
    std::ifstream in(fs::path(ONDREL_SOURCE_DIR) / relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Documentation, ReadmeNamesEveryFuzzTarget) {
    const std::string readme = source_file("README.md");
    int targets = 0;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(ONDREL_SOURCE_DIR) / "fuzz")) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with("_fuzz.cpp")) {
            continue;
        }
        ++targets;
        const std::string target = name.substr(0, name.size() - 4);
        EXPECT_NE(readme.find("`" + target + "`"), std::string::npos) << target;
    }
    EXPECT_GT(targets, 0);
}

TEST(Documentation, EveryOptionOfTheHelpIsDocumented) {
    const ProgramOutcome help = run_program({.arguments = {"--help"}});
    ASSERT_EQ(help.status, 0);
    const std::string readme = source_file("README.md");
    const std::string manual = source_file("docs/ondrel.1");
    std::set<std::string> options;
    const std::regex option(R"(^\s+(?:-\w, )?--([a-z0-9]+))", std::regex::multiline);
    for (auto it = std::sregex_iterator(help.output.begin(), help.output.end(), option);
         it != std::sregex_iterator(); ++it) {
        options.insert((*it)[1].str());
    }
    EXPECT_GE(options.size(), 10U) << help.output;
    for (std::string name : options) {
        SCOPED_TRACE(name);
        // The numbered ports are documented as a range ("--lpt1 ... --lpt3").
        if (std::isdigit(static_cast<unsigned char>(name.back())) != 0) {
            name.pop_back();
        }
        EXPECT_NE(readme.find("`--" + name), std::string::npos);
        EXPECT_NE(manual.find("\\-\\-" + name), std::string::npos);
    }
}

TEST(Documentation, TheManualIsDatedInIsoForm) {
    const std::string manual = source_file("docs/ondrel.1");
    EXPECT_TRUE(std::regex_search(manual, std::regex(R"(\n\.TH ONDREL 1 "?\d{4}-\d\d-\d\d"? )")))
        << manual.substr(0, 200);
}

}  // namespace
}  // namespace ondrel::testing
