// The Makefile as a new user meets it: `make run` starts the shell on a sample drive of its
// own under the build tree, never on the checkout; `make install` and `make uninstall` put
// exactly the program's files below DESTDIR and PREFIX and take exactly those away again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/program_run.hpp"
#include "support/test_machine.hpp"
#include "support/tmux_session.hpp"

namespace ondrel::testing {
namespace {

namespace fs = std::filesystem;

const fs::path source = ONDREL_SOURCE_DIR;

// make with the words, run from the directory with the input piped in; its status and output.
// The settings a surrounding make hands down (job server, level) are not passed on.
std::pair<int, std::string> make(const fs::path& directory, std::vector<std::string> words,
                                 const std::string& input = "") {
    words.insert(words.begin(), "-s");
    const ProgramOutcome outcome =
        run_program({.program = "make",
                     .arguments = std::move(words),
                     .directory = directory,
                     .input = input,
                     .environment = {"MAKEFLAGS", "MFLAGS", "MAKELEVEL", "ONDREL_NO_INSTALL=1"},
                     .errors_with_output = true});
    return {outcome.status, outcome.output};
}

// The words of a text divided at its blanks.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) {
            words.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

// Every file below the directory with its bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            files[relative + "/"] = "";
        } else {
            std::string bytes;
            if (std::FILE* file = std::fopen(entry.path().c_str(), "rb")) {
                char buffer[4096];
                for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
                    bytes.append(buffer, got);
                }
                std::fclose(file);
            }
            files[relative] = bytes;
        }
    }
    return files;
}

// The sample files are DOS text: every line ends with CR LF, except in the one file kept to
// show what an LF-only file looks like. (A checkout that converted line ends breaks this.)
TEST(MakeRun, SampleFilesAreDosText) {
    for (const auto& [name, bytes] : tree(source / "sample" / "drive-c")) {
        if (name.ends_with("/")) {
            continue;
        }
        SCOPED_TRACE(name);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.back(), '\n');
        std::size_t crlf = 0, lf = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] == '\n') {
                (i > 0 && bytes[i - 1] == '\r' ? crlf : lf) += 1;
            }
        }
        if (name == "UNIX.TXT") {
            EXPECT_EQ(crlf, 0u);
        } else {
            EXPECT_EQ(lf, 0u);
        }
    }
}

// A scratch copy of the checkout whose build tree already holds the program: `make run` there
// runs its whole recipe, with the configure and build steps standing still (CMAKE=true).
TEST(MakeRun, SampleDriveIsMadeOnceAndTheCheckoutIsNeverTouched) {
    TemporaryDirectory checkout;
    for (const char* part :
         {"Makefile", "README.md", "CMakeLists.txt", "LICENSE", "sample", "tools"}) {
        fs::copy(source / part, checkout.path() / part, fs::copy_options::recursive);
    }
    fs::create_directories(checkout.path() / "build");
    fs::create_symlink(ONDREL_BINARY, checkout.path() / "build" / "ondrel");
    auto before = tree(checkout.path());

    auto [status, output] = make(checkout.path(), {"run", "CMAKE=true", "BUILD=build"},
                                 "files\nproperties diary~1.txt\ndel *.*\nfiles\ncurdir\n");
    EXPECT_EQ(status, 0) << output;
    // The drive is drive C: and holds the sample: the alias of the long host name, the
    // subdirectory, the hidden file found by name though not listed.
    EXPECT_NE(output.find("MEETIN~1.TXT"), std::string::npos) << output;
    EXPECT_NE(output.find("GAMES       <DIR>"), std::string::npos) << output;
    EXPECT_EQ(output.find("DIARY~1"), std::string::npos) << output;
    EXPECT_NE(output.find("Filename: diary~1.txt\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Currend directory is C:\\."), std::string::npos) << output;

    fs::path drive = checkout.path() / "build" / "drive-c";
    auto after = tree(checkout.path());
    for (const auto& [name, bytes] : before) {
        if (!name.starts_with("build/")) {
            EXPECT_TRUE(after.count(name) == 1 && after[name] == bytes) << name << " changed";
        }
    }
    // "del *.*" emptied the sample drive of its plain files; the subdirectory and the hidden
    // file stay, as on DOS.
    EXPECT_FALSE(fs::exists(drive / "README.TXT"));
    EXPECT_TRUE(fs::exists(drive / "GAMES" / "SCORES.TXT"));
    EXPECT_TRUE(fs::exists(drive / ".diary.txt"));

    // The drive is made on first use only: a second run finds it as the first one left it.
    auto again = make(checkout.path(), {"run", "CMAKE=true", "BUILD=build"}, "files\n");
    EXPECT_EQ(again.first, 0) << again.second;
    EXPECT_EQ(again.second.find("README  .TXT"), std::string::npos) << again.second;
    EXPECT_FALSE(fs::exists(drive / "README.TXT"));
}

TEST(MakeInstall, InstallsBelowDestdirAndPrefixAndUninstallsExactlyThat) {
    TemporaryDirectory stage;
    const fs::path root = stage.path() / "opt" / "ondrel-test";
    // Something of another program's in the same bin directory stays.
    stage.write_file("opt/ondrel-test/bin/other", "other\n");
    const std::vector<std::string> settings = {
        "BUILD=" + fs::path(ONDREL_BINARY).parent_path().string(), "PREFIX=/opt/ondrel-test",
        "DESTDIR=" + stage.path().string()};
    auto with = [&](const std::string& target) {
        std::vector<std::string> words = {target};
        words.insert(words.end(), settings.begin(), settings.end());
        return words;
    };

    auto [status, output] = make(source, with("install"));
    ASSERT_EQ(status, 0) << output;
    auto installed = tree(stage.path());
    for (const char* file :
         {"opt/ondrel-test/bin/ondrel", "opt/ondrel-test/share/man/man1/ondrel.1",
          "opt/ondrel-test/share/doc/ondrel/LICENSE"}) {
        EXPECT_EQ(installed.count(file), 1u) << file;
    }
    for (const auto& [name, bytes] : installed) {
        EXPECT_TRUE(name.starts_with("opt/ondrel-test/") || name == "opt/" ||
                    name == "opt/ondrel-test/")
            << name << " lies outside PREFIX";
    }
    EXPECT_EQ(installed["opt/ondrel-test/share/ondrel/install-manifest.txt"],
              "bin/ondrel\nshare/doc/ondrel/LICENSE\nshare/doc/ondrel/README.md\n"
              "share/man/man1/ondrel.1\n");
    const ProgramOutcome version = run_program({.program = (root / "bin" / "ondrel").string(),
                                                .arguments = {"--version"},
                                                .directory = "/"});
    EXPECT_EQ(version.status, 0) << "the installed program runs";
    EXPECT_TRUE(version.output.starts_with("ondrel ")) << version.output;
    // Installed stripped; the build tree keeps the program with its debugging information.
    const std::string installed_kind =
        run_program({.program = "file", .arguments = {(root / "bin" / "ondrel").string()}}).output;
    EXPECT_NE(installed_kind.find(", stripped"), std::string::npos) << installed_kind;
    const std::string built_kind =
        run_program({.program = "file", .arguments = {ONDREL_BINARY}}).output;
    EXPECT_NE(built_kind.find(", not stripped"), std::string::npos) << built_kind;

    auto removed = make(source, with("uninstall"));
    ASSERT_EQ(removed.first, 0) << removed.second;
    std::map<std::string, std::string> left;
    for (const auto& [name, bytes] : tree(stage.path())) {
        if (!name.ends_with("/")) {
            left[name] = bytes;
        }
    }
    EXPECT_EQ(left, (std::map<std::string, std::string>{{"opt/ondrel-test/bin/other", "other\n"}}));
    EXPECT_FALSE(fs::exists(root / "share" / "ondrel"));
    EXPECT_FALSE(fs::exists(root / "share" / "doc" / "ondrel"));

    // Nothing is installed any more: uninstalling again says so and fails.
    auto twice = make(source, with("uninstall"));
    EXPECT_NE(twice.first, 0);
    EXPECT_NE(twice.second.find("no ondrel installed"), std::string::npos) << twice.second;
}

// The dependency step on a machine made up of stand-ins: the commands and pkg-config modules
// a case names are there, apt-get records what it is asked. apt-get runs only for what is
// missing from the groups asked for, and not at all without apt-get or with
// ONDREL_NO_INSTALL=1; the missing packages are named either way.
TEST(MakeDeps, InstallsOnlyWhatIsMissingFromTheTargetsGroups) {
    const std::string all_build = "g++ cmake make pkg-config";
    const std::string all_test =
        "tmux strace python3 mkfs.fat mcopy dpkg-shlibdeps file trash-list";
    struct Case {
        const char* name;
        std::string groups;
        std::string commands = "";  // on the PATH besides id, env and (unless no_apt) apt-get
        std::string modules = "";   // what pkg-config finds
        bool no_apt = false;
        bool no_install = false;
        std::string apt_calls = "";  // what apt-get was asked, one call a line
        std::string named = "";      // a text the output must hold
    };
    const Case cases[] = {
        {.name = "everything there",
         .groups = "build test",
         .commands = all_build + " " + all_test,
         .modules = "ncurses vterm gtest gmock"},
        {.name = "building never asks for what only the tests need",
         .groups = "build",
         .commands = all_build,
         .modules = "ncurses vterm"},
        {.name = "one library missing",
         .groups = "build",
         .commands = all_build,
         .modules = "ncurses",
         .apt_calls = "update -qq\ninstall -y -qq libvterm-dev\n",
         .named = "installing: libvterm-dev"},
        {.name = "the tests' packages that are missing, and only those",
         .groups = "build test",
         .commands = all_build + " strace python3 mkfs.fat mcopy dpkg-shlibdeps file trash-list",
         .modules = "ncurses vterm gmock",
         .apt_calls = "update -qq\ninstall -y -qq libgtest-dev tmux\n"},
        {.name = "no pkg-config: its package and every module's",
         .groups = "build",
         .commands = "g++ cmake make",
         .apt_calls = "update -qq\ninstall -y -qq pkg-config libncurses-dev libvterm-dev\n"},
        {.name = "installing turned off",
         .groups = "build test",
         .commands = all_build,
         .modules = "ncurses vterm gtest gmock",
         .no_install = true,
         .named = "missing packages (not installed, ONDREL_NO_INSTALL=1): tmux strace python3"},
        {.name = "no apt-get",
         .groups = "build",
         .commands = all_build,
         .no_apt = true,
         .named = "no apt-get here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory machine;
        const fs::path bin = machine.path() / "bin";
        auto stand_in = [&](const std::string& name, const std::string& body) {
            machine.write_file("bin/" + name, "#!/bin/sh\n" + body + "\n");
            fs::permissions(bin / name, fs::perms::owner_all);
        };
        for (const std::string& command : words_of(c.commands)) {
            stand_in(command, "exit 0");
        }
        if (c.commands.find("pkg-config") != std::string::npos) {
            stand_in("pkg-config",
                     "case \" " + c.modules + " \" in *\" $2 \"*) exit 0 ;; esac; exit 1");
        }
        stand_in("id", "echo 0");
        stand_in("env",
                 "while case $1 in *=*) export \"$1\" ;; *) false ;; esac; do shift; done\n"
                 "exec \"$@\"");
        if (!c.no_apt) {
            stand_in("apt-get",
                     "echo \"$*\" >> " + shell_quoted((machine.path() / "apt").string()));
        }
        std::vector<std::string> arguments = words_of(c.groups);
        arguments.insert(arguments.begin(), (source / "tools" / "deps.sh").string());
        const ProgramOutcome outcome = run_program(
            {.program = "/bin/sh",
             .arguments = arguments,
             .directory = machine.path(),
             .environment = {"PATH=" + bin.string(),
                             c.no_install ? "ONDREL_NO_INSTALL=1" : "ONDREL_NO_INSTALL=0"},
             .errors_with_output = true});
        EXPECT_EQ(outcome.status, 0) << outcome.output;
        EXPECT_EQ(machine.exists("apt") ? machine.read_file("apt") : "", c.apt_calls);
        EXPECT_NE(outcome.output.find(c.named), std::string::npos) << outcome.output;
    }
}

}  // namespace
}  // namespace ondrel::testing
