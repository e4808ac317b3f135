// DOS name rules: the upper-case table, cutting a component to 8.3, devices, aliases.
#include "platform/dos_names.hpp"

#include <gtest/gtest.h>

namespace ondrel::platform {
namespace {

// Checks the name functions on their own, with tables of inputs and expected results and no volume
// behind them. Upper-casing and the cut to 8.3 come first, then the directory form, device names
// and the conversion between host names and code page 437. The alias tests join two steps:
// alias_basis() reduces a host name to a base, an extension and a flag, and alias_with_tail() adds
// the number. The last loop feeds such aliases back to parse_dos_component(), which ties the two
// halves together.
TEST(DosNames, UpperCaseFollowsTheCountryTable) {
    const struct {
        std::uint8_t in;
        std::uint8_t out;
    } cases[] = {
        {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'1', '1'},   {0x81, 0x9A},
        {0x82, 'E'},  {0x84, 0x8E}, {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99},
        {0xA4, 0xA5}, {0x90, 0x90}, {0xE1, 0xE1}, {0x7B, 0x7B},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.in));
        // The table is not a plain offset: 82h (é) becomes a bare E although É exists as 90h, and
        // 90h stays as it is. 7Bh, the code just after 'z', must not change either.
        EXPECT_EQ(dos_upper(test.in), test.out);
    }
}

TEST(DosNames, ComponentsAreCutAndCheckedAsDosDoes) {
    const struct {
        const char* component;
        ComponentStatus status;
        const char* name;
    } cases[] = {
        {"readme.txt", ComponentStatus::name, "README.TXT"},
        {"LONGFILENAME.TEXT", ComponentStatus::name, "LONGFILE.TEX"},
        {"name.", ComponentStatus::name, "NAME"},
        {"a", ComponentStatus::name, "A"},
        {"caf\x82.txt", ComponentStatus::name, "CAFE.TXT"},
        {"foo  .txt ", ComponentStatus::name, "FOO.TXT"},
        {"{x}~!.$$$", ComponentStatus::name, "{X}~!.$$$"},
        {"*.*", ComponentStatus::wildcard, "*.*"},
        {"a?b", ComponentStatus::wildcard, "A?B"},
        {"a.b.c", ComponentStatus::invalid, ""},
        {".profile", ComponentStatus::invalid, ""},
        {"my file", ComponentStatus::name, "MY FILE"},
        {" lead", ComponentStatus::name, " LEAD"},
        {"x y", ComponentStatus::name, "X Y"},
        {"x  y.t t ", ComponentStatus::name, "X  Y.T T"},
        {"x. y", ComponentStatus::name, "X. Y"},
        {"abcd efghij.txt", ComponentStatus::name, "ABCD EFG.TXT"},  // blanks count for 8.3
        {"x .txt", ComponentStatus::name, "X.TXT"},
        {"a b c d e f.txt", ComponentStatus::name, "A B C D.TXT"},  // the cut leaves padding
        {"x.ab cd", ComponentStatus::name, "X.AB"},
        {"a+b", ComponentStatus::invalid, ""},
        {"a;b", ComponentStatus::invalid, ""},
        {"x:y", ComponentStatus::invalid, ""},
        {"tab\tx", ComponentStatus::invalid, ""},
        {"a[1]", ComponentStatus::invalid, ""},
        {".txt", ComponentStatus::invalid, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.component);
        // Each field is cut first and loses its trailing blanks afterwards. "a b c d e f" is cut
        // to the eight characters "a b c d ", whose last blank then goes, giving "A B C D". A
        // second dot or an empty base makes the component invalid.
        DosComponent parsed = parse_dos_component(test.component);
        EXPECT_EQ(parsed.status, test.status);
        // For an invalid component only the status is checked, so the table's empty name is no
        // promise about parsed.name.
        if (test.status != ComponentStatus::invalid) {
            EXPECT_EQ(parsed.name, test.name);
            EXPECT_EQ(parsed.leading_blank, test.name[0] == ' ');
        }
    }
}

TEST(DosNames, DirectoryFormPadsBothFields) {
    // The form has 11 characters and no dot: eight for the name and three for the extension,
    // filled with blanks.
    EXPECT_EQ(dos_directory_form("A.TXT"), "A       TXT");
    EXPECT_EQ(dos_directory_form("ABCDEFGH"), "ABCDEFGH   ");
    // The dots of "." and ".." are kept as name characters here and do not start an extension.
    EXPECT_EQ(dos_directory_form("."), ".          ");
    EXPECT_EQ(dos_directory_form(".."), "..         ");
}

TEST(DosNames, DeviceNamesIgnoreTheExtension) {
    const struct {
        const char* name;
        std::optional<DosDevice> device;
    } cases[] = {
        {"NUL", DosDevice::nul},   {"NUL.TXT", DosDevice::nul},  {"CON", DosDevice::con},
        {"AUX", DosDevice::com1},  {"PRN.LOG", DosDevice::lpt1}, {"LPT3", DosDevice::lpt3},
        {"COM4", DosDevice::com4}, {"LPT4", std::nullopt},       {"COM5", std::nullopt},
        {"LPTR", std::nullopt},    {"NULL", std::nullopt},       {"CONS", std::nullopt},
        {"CLOCK", std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The part before the dot must match as a whole, so NULL, CONS and LPTR are ordinary
        // names. The numbers end at LPT3 and COM4, and AUX and PRN give the same devices as COM1
        // and LPT1.
        EXPECT_EQ(dos_device_from_name(test.name), test.device);
    }
}

TEST(DosNames, HostNamesConvertToCodePage437) {
    const struct {
        const char* host;
        const char* cp437;
        bool lossy;
    } cases[] = {
        {"plain.txt", "plain.txt", false},
        {"caf\xC3\xA9", "caf\x82", false},  // é is 82h
        {"\xE2\x82\xAC", "_", true},        // € has no code
        {"a\xFF"
         "b",
         "a_b", true},                // no UTF-8
        {"x\x01y", "x_y", true},      // a control character
        {"\xE2\x98\xBA", "_", true},  // ☺ is a glyph of code 1, no name byte
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.host);
        // Set afresh for each case, so that a true from one name cannot carry over to the next.
        bool lossy = false;
        // One underscore stands for one character and not for one byte: the three bytes of € give
        // a single "_".
        EXPECT_EQ(host_name_to_cp437(test.host, lossy), test.cp437);
        EXPECT_EQ(lossy, test.lossy);
    }
    EXPECT_EQ(dos_name_to_host("CAF\x90.TXT"), "CAF\xC3\x89.TXT");
}

TEST(DosNames, AliasBasisFollowsTheLongNameRule) {
    const struct {
        const char* host;
        const char* base;
        const char* extension;
        bool needs_tail;
    } cases[] = {
        {"readme.txt", "README", "TXT", false},
        {"README", "README", "", false},
        {"Program Files", "PROGRAMF", "", true},
        {"thisisatest", "THISISAT", "", true},
        {"alain.knaff", "ALAIN", "KNA", true},
        {"hot+cold", "HOT_COLD", "", true},
        {".abc", "ABC", "", true},
        {"archive.tar.gz", "ARCHIVET", "GZ", true},
        {"name.", "NAME", "", true},
        {"prn.txt", "PRN", "TXT", true},
        // A name with blanks inside that is otherwise a DOS name, its ASCII letters in either
        // case, is itself.
        {"A B.C", "A B", "C", false},
        {"a b.c", "A B", "C", false},
        {"x Y.tXt", "X Y", "TXT", false},
        {"X  Y", "X  Y", "", false},
        {"X. Y", "X", " Y", false},
        {"PROGRAM FILES", "PROGRAMF", "", true},  // too long
        {" X", "X", "", true},                    // a blank in front
        {"X .TXT", "X", "TXT", true},             // a blank DOS takes as padding
        {"X Y.", "XY", "", true},
        {"X Y\xC3\xA9", "XYE", "", true},     // é is a lower-case letter
        {"X \xC3\x89", "X \x90", "", false},  // É is upper case
        {"...", "_", "", true},
        {"caf\xC3\xA9.txt", "CAFE", "TXT", false},
        {"x\xFFy.txt", "X_Y", "TXT", true},
        {"abcdefgh.ijk", "ABCDEFGH", "IJK", false},  // both fields exactly full
        {"abc.defg", "ABC", "DEF", true},
        {"a.b.", "A", "B", true},  // the dot at the end gives way to the one before
        {"a..b", "A", "B", true},
        {" .x", "X", "", true},
        {"a. b", "A", " B", false},
        {"con", "CON", "", true},
        {"CONSOLE.X", "CONSOLE", "X", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.host);
        // The last dot that has something after it parts base from extension, and earlier dots are
        // dropped: "archive.tar.gz" gives ARCHIVETAR, cut to ARCHIVET, and GZ. A tail is asked for
        // when something was dropped, cut or replaced, and also for device names such as "con",
        // whose letters would fit unchanged.
        AliasBasis basis = alias_basis(test.host);
        EXPECT_EQ(basis.base, test.base);
        EXPECT_EQ(basis.extension, test.extension);
        EXPECT_EQ(basis.needs_tail, test.needs_tail);
    }
}

TEST(DosNames, AliasTailsShortenTheBase) {
    AliasBasis basis{"PROGRAMF", "TXT", true};
    // Base and tail share eight characters. "~1" leaves six of PROGRAMF, "~10" leaves five and
    // "~12345" leaves two.
    EXPECT_EQ(alias_with_tail(basis, 1), "PROGRA~1.TXT");
    EXPECT_EQ(alias_with_tail(basis, 10), "PROGR~10.TXT");
    EXPECT_EQ(alias_with_tail(basis, 12345), "PR~12345.TXT");
    // A short base is not padded before the tail, and an empty extension brings no dot.
    EXPECT_EQ(alias_with_tail(AliasBasis{"AB", "", true}, 3), "AB~3");
    // Every alias is a name a user can type back.
    for (const char* host : {"Program Files", "hot+cold", ".abc", "x\xFFy.txt", "a[1];b=c"}) {
        SCOPED_TRACE(host);
        // For "hot+cold" the basis is HOT_COLD, the alias HOT_CO~1, and the parser must take that
        // as a plain name, neither wildcard nor invalid.
        DosComponent typed = parse_dos_component(alias_with_tail(alias_basis(host), 1));
        EXPECT_EQ(typed.status, ComponentStatus::name);
    }
}

}  // namespace
}  // namespace ondrel::platform
