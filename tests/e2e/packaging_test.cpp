// The sources as a distribution packager meets them: a plain CMake configure honours
// BUILD_TESTING, also where GoogleTest cannot be found; and the Debian package CPack makes of
// the built program (`make deb`) holds the stripped program, the man page, the licence and
// README under Debian's paths and nothing else, depends on the package of every shared library
// the program needs, and unpacked into a scratch root runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.hpp"
#include "support/test_machine.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;

const fs::path source = ONDREL_SOURCE_DIR;
const fs::path build = fs::path(ONDREL_BINARY).parent_path();

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

ProgramOutcome configure(const TemporaryDirectory& scratch, const std::string& testing) {
    return run_program(
        {.program = "cmake",
         .arguments = {"-S", source.string(), "-B", scratch.path().string(),
                       "-DBUILD_TESTING=" + testing, "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"},
         .errors_with_output = true});
}

// GoogleTest is out of reach in both runs: the program is configured either way, the tests
// left out, and only the run that asked for them says so.
TEST(Packaging, PlainConfigureHonoursBuildTesting) {
    for (const char* testing : {"OFF", "ON"}) {
        SCOPED_TRACE(testing);
        TemporaryDirectory scratch;
        const ProgramOutcome outcome = configure(scratch, testing);
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_TRUE(fs::exists(scratch.path() / "Makefile"));
        EXPECT_FALSE(fs::exists(scratch.path() / "tests")) << "the tests were configured";
        const bool warned = outcome.output.find("GoogleTest") != std::string::npos;
        EXPECT_EQ(warned, std::string(testing) == "ON") << outcome.output;
    }
}

std::string field(const fs::path& package, const std::string& name) {
    std::string value =
        run_program({.program = "dpkg-deb", .arguments = {"-f", package.string(), name}}).output;
    while (!value.empty() && value.back() == '\n') {
        value.pop_back();
    }
    return value;
}

// The packages that hold a library of the given name (dpkg -S */NAME).
std::set<std::string> owners_of(const std::string& library) {
    std::set<std::string> owners;
    const ProgramOutcome found =
        run_program({.program = "dpkg", .arguments = {"-S", "*/" + library}});
    for (const std::string& line : lines_of(found.output)) {
        const std::string packages = line.substr(0, line.find(": "));
        std::istringstream names(packages);
        for (std::string name; std::getline(names, name, ',');) {
            name.erase(0, name.find_first_not_of(' '));
            owners.insert(name.substr(0, name.find(':')));
        }
    }
    return owners;
}

std::string unpacked(const fs::path& root, const std::string& file, bool compressed) {
    const std::string path = (root / file).string();
    if (!compressed) {
        return run_program({.program = "cat", .arguments = {path}}).output;
    }
    return run_program({.program = "gzip", .arguments = {"-dc", path}}).output;
}

TEST(Packaging, DebianPackageHoldsTheProgramItsPagesAndItsDependencies) {
    if (!program_on_path("dpkg-deb") || !program_on_path("dpkg-shlibdeps")) {
        GTEST_SKIP() << "no dpkg-deb or dpkg-shlibdeps here (tools/deps.sh test installs them)";
    }
    TemporaryDirectory out;
    const ProgramOutcome made =
        run_program({.program = "cpack",
                     .arguments = {"--config", (build / "CPackConfig.cmake").string(), "-B",
                                   out.path().string()},
                     .errors_with_output = true});
    ASSERT_EQ(made.status, 0) << made.output;
    std::vector<fs::path> packages;
    for (const auto& entry : fs::directory_iterator(out.path())) {
        if (entry.path().extension() == ".deb") {
            packages.push_back(entry.path());
        }
    }
    ASSERT_EQ(packages.size(), 1u) << made.output;
    const fs::path package = packages.front();
    const std::string architecture =
        lines_of(run_program({.program = "dpkg", .arguments = {"--print-architecture"}}).output)
            .at(0);
    EXPECT_EQ(package.filename().string(), "ondrel_1.00_" + architecture + ".deb");
    EXPECT_EQ(field(package, "Package"), "ondrel");
    EXPECT_EQ(field(package, "Version"), "1.00");
    EXPECT_EQ(field(package, "Architecture"), architecture);

    // The files, with their modes and owners; every folder is one of theirs.
    std::set<std::string> files;
    for (const std::string& line : lines_of(
             run_program({.program = "dpkg-deb", .arguments = {"-c", package.string()}}).output)) {
        EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
        if (!line.starts_with("d")) {
            files.insert(line.substr(0, line.find(' ')) + " " + line.substr(line.rfind(' ') + 1));
        }
    }
    EXPECT_EQ(files, (std::set<std::string>{"-rwxr-xr-x ./usr/bin/ondrel",
                                            "-rw-r--r-- ./usr/share/doc/ondrel/README.md.gz",
                                            "-rw-r--r-- ./usr/share/doc/ondrel/copyright",
                                            "-rw-r--r-- ./usr/share/man/man1/ondrel.1.gz"}));

    TemporaryDirectory root;
    ASSERT_EQ(run_program(
                  {.program = "dpkg", .arguments = {"-x", package.string(), root.path().string()}})
                  .status,
              0);
    const fs::path program = root.path() / "usr" / "bin" / "ondrel";
    const ProgramOutcome version =
        run_program({.program = program.string(), .arguments = {"--version"}});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.output.starts_with("ondrel 1.00\n")) << version.output;
    const std::string kind =
        run_program({.program = "file", .arguments = {program.string()}}).output;
    EXPECT_NE(kind.find(", stripped"), std::string::npos) << kind;
    EXPECT_EQ(unpacked(root.path(), "usr/share/man/man1/ondrel.1.gz", true),
              unpacked(source, "docs/ondrel.1", false));
    EXPECT_EQ(unpacked(root.path(), "usr/share/doc/ondrel/README.md.gz", true),
              unpacked(source, "README.md", false));
    EXPECT_EQ(unpacked(root.path(), "usr/share/doc/ondrel/copyright", false),
              unpacked(source, "LICENSE", false));

    // Every shared library the program needs comes with a package the package depends on,
    // whether the build linked the libraries in (none then) or not.
    const std::string depends = field(package, "Depends");
    std::set<std::string> depended;
    std::istringstream items(depends);
    for (std::string item; std::getline(items, item, ',');) {
        item.erase(0, item.find_first_not_of(' '));
        depended.insert(item.substr(0, item.find_first_of(" (")));
    }
    const ProgramOutcome headers =
        run_program({.program = "objdump", .arguments = {"-p", program.string()}});
    int needed = 0;
    for (const std::string& line : lines_of(headers.output)) {
        std::istringstream words(line);
        std::string tag;
        std::string library;
        if (words >> tag >> library && tag == "NEEDED") {
            ++needed;
            bool covered = false;
            for (const std::string& owner : owners_of(library)) {
                covered = covered || depended.count(owner) == 1;
            }
            EXPECT_TRUE(covered) << library << " is in no package of Depends: " << depends;
        }
    }
    const bool self_contained = kind.find("static") != std::string::npos;
    EXPECT_EQ(needed == 0, self_contained) << kind << headers.output;
}

}  // namespace
}  // namespace ondrel::testing
