// The command line: every option with its forms, and every way a word is refused.
#include "app/command_line.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ondrel::app {
namespace {

using Action = StartRequest::Action;
using Kind = platform::StartSetting::Kind;

// A setting as "VARIABLE=value" with its kind, or "start in value" for the start directory.
std::vector<std::string> settings_of(const StartRequest& request) {
    // The variables come first, in the order the request holds them, and the start directory last,
    // so an expected list can be compared element by element.
    std::vector<std::string> out;
    // A kind that is neither text nor file_path is shown as a directory.
    auto kind_name = [](Kind kind) {
        return kind == Kind::text ? " (text)" : kind == Kind::file_path ? " (path)" : " (dir)";
    };
    for (const auto& setting : request.settings.variables) {
        out.push_back(setting.variable + "=" + setting.value + kind_name(setting.kind));
    }
    // The start directory is optional and belongs to no variable; in the cases below it comes from
    // giving drive c.
    if (request.settings.start_directory) {
        out.push_back("start in " + request.settings.start_directory->value +
                      kind_name(request.settings.start_directory->kind));
    }
    return out;
}

// The words are the arguments alone, without a program name: an empty list stands for a start with
// no options.
StartRequest parsed(const std::vector<std::string_view>& words) {
    return parse_command_line(words);
}

// Each accepted line is checked for its action, for an empty refusal and for its exact settings.
TEST(CommandLine, OptionsAndTheirSettings) {
    struct Case {
        std::vector<std::string_view> words;
        Action action;
        std::vector<std::string> settings;
    };
    // A drive letter may be typed in either case, but the variable carries the capital:
    // "d=/srv/dos" sets ONDREL_DRIVE_D. Drive c is the exception and gives the start directory. A
    // printer destination is a path unless it begins with "|", when it stays text. A repeated
    // option keeps both settings in the order typed. "--col" is long enough as a prefix because
    // its third letter parts "--columns" from "--com1" to "--com4".
    const Case cases[] = {
        {{}, Action::run, {}},
        {{"--help"}, Action::show_help, {}},
        {{"-h"}, Action::show_help, {}},
        {{"--version"}, Action::show_version, {}},
        {{"-V"}, Action::show_version, {}},
        // Help answers at once: what follows it is not looked at.
        {{"--help", "--no-such"}, Action::show_help, {}},
        {{"--drive", "D=/srv/dos"}, Action::run, {"ONDREL_DRIVE_D=/srv/dos (dir)"}},
        {{"--drive=d=/srv/dos"}, Action::run, {"ONDREL_DRIVE_D=/srv/dos (dir)"}},
        {{"-d", "E=files"}, Action::run, {"ONDREL_DRIVE_E=files (dir)"}},
        {{"-dE=files"}, Action::run, {"ONDREL_DRIVE_E=files (dir)"}},
        // The directory may hold "=" itself; only the first one divides.
        {{"--drive", "D=a=b"}, Action::run, {"ONDREL_DRIVE_D=a=b (dir)"}},
        {{"--drive", "c=/home/me/dos"}, Action::run, {"start in /home/me/dos (dir)"}},
        {{"--columns", "40"}, Action::run, {"ONDREL_COLUMNS=40 (text)"}},
        {{"--columns=80"}, Action::run, {"ONDREL_COLUMNS=80 (text)"}},
        {{"--lpt1", "printout.txt"}, Action::run, {"ONDREL_LPT1=printout.txt (path)"}},
        {{"--lpt3=|lpr -P office"}, Action::run, {"ONDREL_LPT3=|lpr -P office (text)"}},
        {{"--com2", "/dev/ttyS1"}, Action::run, {"ONDREL_COM2=/dev/ttyS1 (path)"}},
        {{"--com4=line"}, Action::run, {"ONDREL_COM4=line (path)"}},
        {{"--drive", "D=one", "--drive", "D=two", "--columns", "40", "--"},
         Action::run,
         {"ONDREL_DRIVE_D=one (dir)", "ONDREL_DRIVE_D=two (dir)", "ONDREL_COLUMNS=40 (text)"}},
        // The forms GNU tools take: bundled short options, each answering in its turn;
        // unambiguous prefixes of long options, with the value in the word or the next one;
        // "--" ending the options.
        {{"-hV"}, Action::show_help, {}},
        {{"-Vh"}, Action::show_version, {}},
        {{"-hx"}, Action::show_help, {}},
        {{"-hd"}, Action::show_help, {}},
        {{"--hel"}, Action::show_help, {}},
        {{"--v"}, Action::show_version, {}},
        {{"--col", "40"}, Action::run, {"ONDREL_COLUMNS=40 (text)"}},
        {{"--col=40"}, Action::run, {"ONDREL_COLUMNS=40 (text)"}},
        {{"--dr", "D=x", "--colu", "40"},
         Action::run,
         {"ONDREL_DRIVE_D=x (dir)", "ONDREL_COLUMNS=40 (text)"}},
        {{"--lpt2=out"}, Action::run, {"ONDREL_LPT2=out (path)"}},
        {{
             "--",
         },
         Action::run,
         {}},
        {{"-dD=x", "--"}, Action::run, {"ONDREL_DRIVE_D=x (dir)"}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (auto word : c.words) {
            joined += std::string(word) + " ";
        }
        // Names the line in a failure message; the loop goes on to the next case after a failed
        // EXPECT.
        SCOPED_TRACE(joined);
        StartRequest request = parsed(c.words);
        EXPECT_EQ(request.action, c.action);
        EXPECT_EQ(request.refusal, "");
        // Compares whole lists, so a missing, extra or reordered setting fails too.
        EXPECT_EQ(settings_of(request), c.settings);
    }
}

// Each refused line must give the exact message, so the wording and the way an option is quoted
// are fixed here.
TEST(CommandLine, RefusalsAreOneLine) {
    struct Case {
        std::vector<std::string_view> words;
        std::string refusal;
    };
    // Every expected message ends with this hint, so it is kept once.
    const std::string hint = " (ondrel --help lists the options)";
    // An unknown option is quoted without its value: "--bogus=1" is reported as '--bogus', and
    // "--=40", whose name is empty, as '--'. A known prefix is reported in full, so "--col"
    // without a value names '--columns'. A missing value and an empty one differ: "--columns" at
    // the end of the line would need a value, while "--columns=" has the value '' and is refused
    // for not being 40 or 80. Good options before a bad word do not save the line, and after "--"
    // even "--help" is a plain argument.
    const Case cases[] = {
        {{"--bogus"}, "ondrel: unknown option '--bogus'" + hint},
        {{"-x"}, "ondrel: unknown option '-x'" + hint},
        {{"--helpful"}, "ondrel: unknown option '--helpful'" + hint},
        {{"--=40"}, "ondrel: unknown option '--'" + hint},
        {{"--com", "x"},
         "ondrel: option '--com' is ambiguous; possibilities: '--com1' '--com2' '--com3' '--com4'" +
             hint},
        {{"--lpt=x"},
         "ondrel: option '--lpt' is ambiguous; possibilities: '--lpt1' '--lpt2' '--lpt3'" + hint},
        {{"-xh"}, "ondrel: unknown option '-x'" + hint},
        {{"-d"}, "ondrel: option '-d' needs a value, L=DIR" + hint},
        {{"--col"}, "ondrel: option '--columns' needs a value, N" + hint},
        {{"--he=1"}, "ondrel: option '--help' takes no value" + hint},
        {{"--col", "60"}, "ondrel: --columns takes 40 or 80, not '60'" + hint},
        {{"--columns", "40", "--", "x"}, "ondrel: unexpected argument 'x'" + hint},
        {{"--columns", "40", "--bogus=1"}, "ondrel: unknown option '--bogus'" + hint},
        {{"readme.txt"}, "ondrel: unexpected argument 'readme.txt'" + hint},
        {{"-"}, "ondrel: unexpected argument '-'" + hint},
        {{"--", "--help"}, "ondrel: unexpected argument '--help'" + hint},
        {{"--help=yes"}, "ondrel: option '--help' takes no value" + hint},
        {{"--drive"}, "ondrel: option '--drive' needs a value, L=DIR" + hint},
        {{"--lpt1"}, "ondrel: option '--lpt1' needs a value, DEST" + hint},
        {{"--drive", "D"}, "ondrel: --drive takes LETTER=DIRECTORY, not 'D'" + hint},
        {{"--drive", "D="}, "ondrel: --drive takes LETTER=DIRECTORY, not 'D='" + hint},
        {{"-d", "1=/tmp"}, "ondrel: -d takes LETTER=DIRECTORY, not '1=/tmp'" + hint},
        {{"--drive", "/tmp"}, "ondrel: --drive takes LETTER=DIRECTORY, not '/tmp'" + hint},
        {{"--columns", "60"}, "ondrel: --columns takes 40 or 80, not '60'" + hint},
        {{"--columns="}, "ondrel: --columns takes 40 or 80, not ''" + hint},
        {{"--com1="}, "ondrel: --com1 needs a destination" + hint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        StartRequest request = parsed(c.words);
        EXPECT_EQ(request.action, Action::refuse);
        EXPECT_EQ(request.refusal, c.refusal);
        // Holds the one-line rule by itself: a newline put into both the message and its expected
        // text would pass the comparison above but fail here.
        EXPECT_EQ(request.refusal.find('\n'), std::string::npos);
    }
}

// Every option the parser takes is in the help, with the variable it stands for named there.
TEST(CommandLine, HelpNamesEveryOptionAndVariable) {
    const std::string help = help_text();
    // Looks only for the presence of each text, not for its place or order in the help.
    for (const char* text :
         {"--drive L=DIR", "-d,", "--columns N", "--lpt1 DEST", "--lpt2 DEST", "--lpt3 DEST",
          "--com1 PATH", "--com2 PATH", "--com3 PATH", "--com4 PATH", "--help", "--version",
          "ONDREL_DRIVE_L", "ONDREL_COLUMNS", "ONDREL_LPT1", "ONDREL_COM1", "COMSPEC", "\"exit\"",
          "man ondrel"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text;
    }
    // Every line fits a terminal, and every option's text starts in the same column.
    std::set<std::size_t> text_columns;
    // Cuts the help at its newlines; the next line starts one character behind the newline found.
    for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
        end = help.find('\n', start);
        const std::string line = help.substr(start, end - start);
        // The limit is 79 characters, so a line never fills the last column of an 80-column
        // terminal.
        EXPECT_LT(line.size(), 80u) << line;
        // Picks the lines that start an option, either with a short form after two spaces or with
        // a long form alone after six.
        if (line.starts_with("  -") || line.starts_with("      --")) {
            // In both layouts the long name starts at index 6, so the search from there skips the
            // indent and finds the gap before the description. In "  -h, --help  text" the name
            // fills 6 to 11, the gap is at 12 and the column is 14. A single space, as in "--drive
            // L=DIR", is not taken for the gap.
            text_columns.insert(line.find_first_not_of(' ', line.find("  ", 6)));
        }
    }
    // One column means that all option lines agree; finding no option line would leave the set
    // empty and fail as well.
    EXPECT_EQ(text_columns.size(), 1u);
    EXPECT_NE(help.find("Report faults"), std::string::npos);
}

// The version as GNU tools give it: name and number, the copyright, the licence line.
TEST(CommandLine, VersionCarriesTheLicence) {
    const std::string version = version_text();
    // The 12 characters include the newline, so anything after "1.00" on the first line fails.
    EXPECT_EQ(version.substr(0, 12), "ondrel 1.00\n");
    // The newlines at both ends make this a complete line of its own.
    EXPECT_NE(version.find("\nCopyright (C) 2026 the Ondrel developers.\n"), std::string::npos);
    // Only the start of the line is fixed, up to the bracket; what stands inside it is not
    // checked.
    EXPECT_NE(version.find("\nLicense MIT: <"), std::string::npos);
    EXPECT_NE(version.find("There is NO WARRANTY"), std::string::npos);
}

}  // namespace
}  // namespace ondrel::app
