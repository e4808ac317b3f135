// The 11-byte template of find first/next and the attribute mask.
#include "platform/wildcard.hpp"

#include <gtest/gtest.h>

#include "platform/dos_names.hpp"

namespace ondrel::platform {
namespace {

// A template is 8 name bytes and 3 extension bytes, upper-cased and padded with blanks. A star
// fills the rest of its own field with question marks, and what follows it in that field is
// dropped: fil*nam gives FIL and five question marks. Without a dot the extension stays blank.
TEST(Wildcard, TemplatesFillFieldsAsDosDoes) {
    EXPECT_EQ(wildcard_template("*.*"), "???????????");
    EXPECT_EQ(wildcard_template("*"), "????????   ");
    EXPECT_EQ(wildcard_template("fil*nam.*"), "FIL????????");
    EXPECT_EQ(wildcard_template("*A.TXT"), "????????TXT");
    EXPECT_EQ(wildcard_template("a?.t*"), "A?      T??");
    EXPECT_EQ(wildcard_template("foo"), "FOO        ");
}

// A question mark also matches padding, so A?.TXT finds A.TXT. A blank in the template matches
// only a blank, which is why a lone star finds NOEXT but not A.TXT, and *.C does not find A.CPP.
// Names too long for a field are cut, LONGFILENAME.TEXT to LONGFILE and TEX.
TEST(Wildcard, PatternsMatchNamesFieldByField) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.*", "A.TXT", true},
        {"*.*", "NOEXT", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"????????.???", "ANYTHING.ABC", true},
        {"*", "NOEXT", true},
        {"*", "A.TXT", false},
        {"*", "..", true},
        {"*.", "NOEXT", true},
        {"*.", "A.B", false},
        {"A*.T?T", "ABC.TXT", true},
        {"A*.T?T", "A.TAT", true},
        {"A*.T?T", "ABC.TX", false},
        {"A*.T?T", "BBC.TXT", false},
        {"A?.TXT", "A.TXT", true},
        {"A?.TXT", "AB.TXT", true},
        {"A?.TXT", "ABC.TXT", false},
        {"FILE????.TXT", "FILE.TXT", true},
        {"FOO", "FOO", true},
        {"FOO", "FOO.C", false},
        {"FOO", "FOOD", false},
        {"*A.TXT", "ZZZ.TXT", true},  // after "*" the rest of the field is ignored
        {"readme.txt", "README.TXT", true},
        {"LONGFILENAME.TEXT", "LONGFILE.TEX", true},
        {"*.C", "A.CPP", false},
        {"*.C??", "A.CPP", true},
        {"*.C??", "A.C", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.pattern << " ~ " << test.name);
        // Both sides are brought to the same 11-byte layout first, so the comparison needs no
        // search for the dot.
        EXPECT_EQ(template_matches(wildcard_template(test.pattern), dos_directory_form(test.name)),
                  test.matches);
    }
}

// Each of the hidden, system and directory bits set in an entry must also be set in the mask: a
// directory mask admits a plain directory but not a hidden one. The mask only widens the search,
// so a hidden mask does not require more than it allows.
TEST(Wildcard, AttributeMaskAdmitsHiddenSystemAndDirectoriesOnlyWhenAsked) {
    using A = DosAttribute;
    const struct {
        std::uint8_t mask;
        std::uint8_t entry;
        bool admitted;
    } cases[] = {
        {0x00, 0x00, true},
        {0x00, A::archive, true},
        {0x00, A::read_only | A::archive, true},
        {0x00, A::hidden, false},
        {0x00, A::system, false},
        {0x00, A::directory, false},
        {A::directory, A::directory, true},
        {A::directory, A::directory | A::hidden, false},
        {A::directory | A::hidden, A::directory | A::hidden, true},
        {A::hidden, A::hidden | A::archive, true},
        {A::hidden, A::hidden | A::system, false},
        {A::hidden | A::system | A::directory, A::hidden | A::system | A::directory, true},
        {A::read_only | A::archive, A::hidden, false},  // 01h and 20h in the mask are ignored
    };
    for (const auto& test : cases) {
        // The casts to int make the bytes print as numbers rather than characters.
        SCOPED_TRACE(testing::Message()
                     << "mask " << int(test.mask) << " entry " << int(test.entry));
        EXPECT_EQ(attribute_mask_admits(test.mask, DosAttribute(test.entry)), test.admitted);
    }
    EXPECT_TRUE(mask_wants_only_volume_label(0x08));
    // 29h is the label bit 08h with 20h and 01h, which do not count; 18h adds the directory bit
    // 10h, so it asks for more than the label.
    EXPECT_TRUE(mask_wants_only_volume_label(0x29));
    EXPECT_FALSE(mask_wants_only_volume_label(0x18));
    EXPECT_FALSE(mask_wants_only_volume_label(0x00));
}

}  // namespace
}  // namespace ondrel::platform
