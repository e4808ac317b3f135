// The text file commands run through the whole shell on a temporary drive: the bytes of the
// copies, the messages, the errors, and the names that never reuse an earlier command's.
#include "commands/text_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/prompt_cycle.hpp"
#include "support/channel_machine.hpp"

namespace ondrel::commands {
namespace {

using testing::ChannelMachine;

// Serves both as setup and as expectation: the tests write these bytes to the temporary drive
// before a run, or compare them exactly with what the run left. A forward slash in the name puts
// the file in a folder, so an entry such as "SUB/KEEP" is there only to make SUB exist.
struct File {
    std::string name;
    std::string bytes;
};

// Types the lines at the prompt and runs the shell until the input ends or an error ends it.
std::string run_lines(ChannelMachine& m, const std::vector<std::string>& lines) {
    // Every line is queued before the shell starts, so a test cannot react to the screen between
    // two commands.
    for (const std::string& line : lines)
        m.test.keyboard.type_line(line);
    // The status is 0 even when a command ended the run with an error, so callers have to look for
    // errors in the returned screen text. EXPECT is used because an ASSERT cannot stand in a
    // function that returns a value.
    EXPECT_EQ(shell::run_shell(m.machine), 0);
    return testing::screen_text(m.test.video.grid());
}

// The search is case-sensitive and covers the whole screen text, so a match may come from any
// command of the run.
bool shows(const std::string& screen, const std::string& text) {
    return screen.find(text) != std::string::npos;
}

// Pins the line rules: CR or CR LF ends a line, a lone LF is ordinary data, Ctrl-Z ends the text,
// and a last line without an end gains CR LF. So "one\rtwo\r\nthree\nstill three" gives three
// lines, the third with its LF still inside.
TEST(TextFileCommands, CopiesEveryLineWithCrLf) {
    struct Case {
        const char* name;
        // The source of the command must come first, because the loop rereads files[0] to check
        // that it is unchanged, after a move as well.
        std::vector<File> files = {};
        std::string line;
        // The name also selects where the loop looks: "PRINTER.OUT" is read from the printer's
        // directory, any other name from the drive.
        File expected;
    };
    // The Ctrl-Z literal is split in two because a \x escape takes in every hex digit that
    // follows, and "def" consists of nothing else. The empty source shows that no CR LF is made up
    // when there is no line at all. "move sub\a.txt sub" must land in SUB/SUB, so that folder
    // needs a file of its own.
    const Case cases[] = {
        {.name = "mixed line ends",
         .files = {{"A.TXT", "one\rtwo\r\nthree\nstill three"}},
         .line = "copy a.txt b.txt",
         .expected = {"b.txt", "one\r\ntwo\r\nthree\nstill three\r\n"}},
        {.name = "text after ctrl-z is dropped",
         .files = {{"A.TXT",
                    "abc\x1a"
                    "def\r\n"}},
         .line = "copy a.txt b.txt",
         .expected = {"b.txt", "abc\r\n"}},
        {.name = "empty source, existing target emptied",
         .files = {{"A.TXT", ""}, {"B.TXT", "old"}},
         .line = "duplicate a.txt b.txt",
         .expected = {"B.TXT", ""}},
        {.name = "upper-case command line",
         .files = {{"A.TXT", "x\r\n"}},
         .line = "COPY A.TXT C.TXT",
         .expected = {"c.txt", "x\r\n"}},
        {.name = "move into a folder",
         .files = {{"A.TXT", "m"}, {"SUB/KEEP", ""}},
         .line = "move a.txt sub",
         .expected = {"SUB/a.txt", "m\r\n"}},
        {.name = "move into a folder ending in a backslash",
         .files = {{"A.TXT", "m"}, {"SUB/KEEP", ""}},
         .line = "move a.txt sub\\",
         .expected = {"SUB/a.txt", "m\r\n"}},
        {.name = "move from a folder appends the whole source name",
         .files = {{"SUB/A.TXT", "deep"}, {"SUB/SUB/KEEP", ""}},
         .line = "move sub\\a.txt sub",
         .expected = {"SUB/SUB/a.txt", "deep\r\n"}},
        {.name = "copy to a printer port file binding",
         .files = {{"A.TXT", "p1\np2\rp3"}},
         .line = "copy a.txt lpt1:",
         .expected = {"PRINTER.OUT", "p1\np2\r\np3\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The printer writes outside the drive, so that only the copy lands on it.
        testing::TemporaryDirectory printer;
        platform::PortBindings bindings;
        // Entry 0 is the one "lpt1:" writes to. It has to be filled in before the machine is
        // constructed from the bindings.
        bindings.printers[0] = (printer.path() / "PRINTER.OUT").string();
        // A fresh machine and drive for each case keep files from leaking into the next. Since
        // printer is declared earlier, it is destroyed after the machine that holds its path.
        ChannelMachine m(bindings);
        for (const File& f : c.files)
            m.drive.write_file(f.name, f.bytes);
        std::string screen = run_lines(m, {c.line});
        EXPECT_FALSE(shows(screen, "Error")) << screen;
        const testing::TemporaryDirectory& holder =
            c.expected.name == "PRINTER.OUT" ? printer : m.drive;
        EXPECT_EQ(holder.read_file(c.expected.name), c.expected.bytes);
        // The source is never touched.
        EXPECT_EQ(m.drive.read_file(c.files[0].name), c.files[0].bytes);
    }
}

// The second command copies the first one's result, so the final check on c.txt covers both. It
// also shows that a line already ending in CR LF does not gain a second one.
TEST(TextFileCommands, MessagesOfDuplicateAndCopy) {
    ChannelMachine m;
    m.drive.write_file("A.TXT", "line\r\n");
    std::string screen = run_lines(m, {"duplicate a.txt b.txt", "copy b.txt c.txt"});
    std::vector<std::string> rows = testing::screen_rows(m.test.video.grid());
    // Gives the first row equal to the text as a whole, or -1. Comparing whole rows keeps a
    // command line that merely contains the text from matching.
    auto at = [&](const std::string& text) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] == text)
                return static_cast<int>(i);
        }
        return -1;
    };
    int duplicating = at("Duplicating...");
    int copying = at("Copying...");
    // These must be ASSERTs: with -1 for a missing message, the checks below would go on to
    // compare row 0 with "Done.".
    ASSERT_GE(duplicating, 0) << screen;
    ASSERT_GE(copying, 0) << screen;
    EXPECT_EQ(rows[static_cast<std::size_t>(duplicating + 1)], "Done.");
    EXPECT_EQ(rows[static_cast<std::size_t>(copying + 1)], "Done.");
    EXPECT_EQ(m.drive.read_file("c.txt"), "line\r\n");
}

TEST(TextFileCommands, ListShowsEachLine) {
    ChannelMachine m;
    // Three lines are expected from this: "first" ended by CR LF, "sec\nond" ended by a lone CR,
    // and "third" ended by Ctrl-Z.
    m.drive.write_file("SHOW.TXT",
                       "first\r\nsec\nond\rthird\x1a"
                       "hidden");
    m.drive.write_file("EMPTY.TXT", "");
    // The empty file is viewed between the two others, so an error on it would end the run and
    // leave the count below at 1.
    std::string screen = run_lines(m, {"list show.txt", "view empty.txt", "view show.txt"});
    std::vector<std::string> rows = testing::screen_rows(m.test.video.grid());
    int found = 0;
    // The bound is written as an addition because rows.size() - 2 would wrap around for fewer than
    // two rows. It keeps rows[i + 2] in range.
    for (std::size_t i = 0; i + 2 < rows.size(); ++i) {
        if (rows[i] == "first") {
            // The LF is shown as its glyph, not obeyed.
            EXPECT_EQ(rows[i + 1], "sec\nond");
            EXPECT_EQ(rows[i + 2], "third");
            ++found;
        }
    }
    // One hit comes from "list" and one from "view", which must show the file alike.
    EXPECT_EQ(found, 2) << screen;
    EXPECT_FALSE(shows(screen, "hidden"));
    EXPECT_FALSE(shows(screen, "Error")) << screen;
}

TEST(TextFileCommands, PrintWritesTheFileLptr) {
    ChannelMachine m;
    m.drive.write_file("ONE.TXT", "1a\n1b\r\n1c\r\n");
    m.drive.write_file("TWO.TXT", "2\r");
    // Two prints in one run show that the second replaces the output of the first: appending would
    // leave the lines of ONE.TXT in front.
    std::string screen = run_lines(m, {"print one.txt", "print two.txt"});
    EXPECT_FALSE(shows(screen, "Error")) << screen;
    // Whatever host name the file services give "LPTR:", it holds only the second file.
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(m.drive.path())) {
        std::string name = entry.path().filename().string();
        if (name != "ONE.TXT" && name != "TWO.TXT")
            made.push_back(name);
    }
    // An ASSERT, since made[0] is read next and does not exist if nothing was printed.
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(m.drive.read_file(made[0]), "2\r\n");
}

TEST(TextFileCommands, ErrorsEndTheProgramBeforeTheTargetIsTouched) {
    struct Case {
        const char* name;
        std::vector<File> files = {};
        // Typed in order; the last one is expected to fail. Earlier lines prepare the state, such
        // as a channel left open by "fopen,r" or names left by a successful copy.
        std::vector<std::string> lines = {};
        int error;
        std::vector<File> after = {};  // files as they must be afterwards
        std::vector<std::string> absent = {};
        bool drive_empty = false;  // nothing was created at all
        bool copying = false;      // "Copying..." was shown: both files were open
    };
    // With two blanks, "copy  a.txt" splits at the first one after the command word, giving an
    // empty source and a.txt as target, hence 64. "move x.txt \" and "move x.txt " both arrive at
    // the root path of x.txt itself, hence 70 with the file intact.
    const Case cases[] = {
        {.name = "missing source",
         .files = {},
         .lines = {"copy none.txt b.txt"},
         .error = 53,
         .absent = {"B.TXT"}},
        {.name = "no space: the whole argument is the source, the empty target is refused",
         .files = {{"A.TXT", "a\r\n"}},
         .lines = {"copy a.txt"},
         .error = 64,
         .after = {{"A.TXT", "a\r\n"}}},
        {.name = "no space never reuses the earlier names",
         .files = {{"A.TXT", "a\r\n"}, {"C.TXT", "c\r\n"}},
         .lines = {"copy a.txt b.txt", "duplicate c.txt"},
         .error = 64,
         .after = {{"b.txt", "a\r\n"}, {"C.TXT", "c\r\n"}},
         .copying = true},
        {.name = "no space, missing source",
         .files = {},
         .lines = {"duplicate none.txt"},
         .error = 53},
        {.name = "move without a space",
         .files = {{"A.TXT", "a\r\n"}},
         .lines = {"move a.txt"},
         .error = 64,
         .after = {{"A.TXT", "a\r\n"}}},
        {.name = "leading space: empty source",
         .files = {{"A.TXT", "a\r\n"}},
         .lines = {"copy  a.txt"},
         .error = 64,
         .after = {{"A.TXT", "a\r\n"}}},
        {.name = "copy onto itself",
         .files = {{"A.TXT", "keep\r\n"}},
         .lines = {"copy a.txt a.txt"},
         .error = 70,
         .after = {{"A.TXT", "keep\r\n"}}},
        {.name = "duplicate onto itself in other case",
         .files = {{"X", "keep\r\n"}},
         .lines = {"duplicate x X"},
         .error = 70,
         .after = {{"X", "keep\r\n"}}},
        {.name = "move into the folder it is in",
         .files = {{"X.TXT", "keep\r\n"}},
         .lines = {"move x.txt \\"},
         .error = 70,
         .after = {{"X.TXT", "keep\r\n"}}},
        {.name = "empty destination builds the root path",
         .files = {{"X.TXT", "keep\r\n"}},
         .lines = {"move x.txt "},
         .error = 70,
         .after = {{"X.TXT", "keep\r\n"}}},
        {.name = "target that a channel is reading",
         .files = {{"A", "aaa\r\n"}, {"B", "bbb\r\n"}},
         .lines = {"\"fopen,r a\"", "copy b a"},
         .error = 70,
         .after = {{"A", "aaa\r\n"}}},
        {.name = "missing target folder",
         .files = {{"A.TXT", "a"}},
         .lines = {"copy a.txt nodir\\b.txt"},
         .error = 76},
        {.name = "list with no name", .files = {}, .lines = {"list"}, .error = 64},
        {.name = "view of a missing file", .files = {}, .lines = {"view none"}, .error = 53},
        {.name = "print of a missing file",
         .files = {},
         .lines = {"print none"},
         .error = 53,
         .drive_empty = true},
        {.name = "list on a channel taken by fopen,r",
         .files = {{"A.TXT", "a\r\n"}},
         .lines = {"\"fopen,r a.txt\"", "list a.txt"},
         .error = 55},
        {.name = "copy to an unbound printer",
         .files = {{"A.TXT", "a\r\n"}},
         .lines = {"copy a.txt lpt2:"},
         .error = 24,
         .copying = true},
        {.name = "copy from the printer",
         .files = {},
         .lines = {"copy lpt1: b.txt"},
         .error = 54,
         .absent = {"b.txt"}},
        {.name = "line too long",
         .files = {{"A.TXT", std::string(32751, 'x')}},
         .lines = {"list a.txt"},
         .error = 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelMachine m;
        for (const File& f : c.files)
            m.drive.write_file(f.name, f.bytes);
        std::string screen = run_lines(m, c.lines);
        // The words around the number make the match exact: "Error 5 at" would not be found in
        // "Error 53 at".
        EXPECT_TRUE(shows(screen, "Error " + std::to_string(c.error) + " at")) << screen;
        for (const File& f : c.after)
            EXPECT_EQ(m.drive.read_file(f.name), f.bytes) << f.name;
        for (const std::string& name : c.absent)
            EXPECT_FALSE(m.drive.exists(name)) << name;
        // Compared in both directions, so a case without the flag also proves that the command
        // failed before announcing the copy.
        EXPECT_EQ(shows(screen, "Copying..."), c.copying) << screen;
    }
}

// The first blank is the only separator and is itself dropped; later blanks belong to the target.
// "a  b" therefore gives "a" and " b", and "a b c" gives "a" and "b c".
TEST(TextFileCommands, SplitKeepsSpacesInTheTarget) {
    struct Case {
        const char* argument;
        // The expected return value: false when the argument has no blank, in which case all of it
        // becomes the source and the target is empty.
        bool split;
        const char* source;
        const char* target;
    };
    const Case cases[] = {
        {.argument = "a b", .split = true, .source = "a", .target = "b"},
        {.argument = "a b c", .split = true, .source = "a", .target = "b c"},
        {.argument = "a  b", .split = true, .source = "a", .target = " b"},
        {.argument = " a", .split = true, .source = "", .target = "a"},
        {.argument = "a ", .split = true, .source = "a", .target = ""},
        {.argument = "abc", .split = false, .source = "abc", .target = ""},
        {.argument = "", .split = false, .source = "", .target = ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        shell::ShellState state;
        // Both names start out filled so that a stale value would show: for "abc" the target must
        // become empty, not stay "names".
        state.source_name = "earlier";
        state.target_name = "names";
        EXPECT_EQ(split_source_target(
                      state, c.argument,
                      {runtime::Place::copy_finding_blank, runtime::Place::copy_source_name,
                       runtime::Place::copy_target_name}),
                  c.split);
        EXPECT_EQ(state.source_name, c.source);
        EXPECT_EQ(state.target_name, c.target);
    }
}

}  // namespace
}  // namespace ondrel::commands
