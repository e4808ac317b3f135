// Number text: every printed form (whole numbers, fractions with a leading point, both exponent
// forms), the rounding with its carry, 7 and 15 digits, the refusal of values that have no
// text, and the number item's fit rule on the console.
#include "runtime/number_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "runtime/console.hpp"
#include "runtime/fatal_error.hpp"
#include "support/test_machine.hpp"

namespace ondrel::runtime {
namespace {

// The digits are the most significant digits the text may have. The expected text includes the
// sign place in front and the blank behind.
struct NumberCase {
    double value;
    int digits;
    const char* text;
};

TEST(FormatNumber, PrintsEveryForm) {
    // A value that is not negative has a blank where the minus would be, and minus zero counts as
    // zero. With 7 digits 9999999 is still written out, while 10000000 needs an eighth and turns
    // to 1E+7. Small values follow the same limit: .0000001 fits in 7 decimals, but 0.00000001
    // needs 8 and becomes 1E-8, and 0.000000125 needs 9 and becomes 1.25E-7. The sum 0.1 + 0.2 is
    // slightly above .3 in binary; 15 digits round the excess away.
    const NumberCase cases[] = {
        {.value = 0, .digits = 7, .text = " 0 "},
        {.value = -0.0, .digits = 7, .text = " 0 "},
        {.value = 5, .digits = 7, .text = " 5 "},
        {.value = -5, .digits = 7, .text = "-5 "},
        {.value = -7, .digits = 7, .text = "-7 "},
        {.value = 1234, .digits = 7, .text = " 1234 "},
        {.value = 32767, .digits = 7, .text = " 32767 "},
        {.value = -32768, .digits = 7, .text = "-32768 "},
        {.value = 12500000, .digits = 7, .text = " 1.25E+7 "},
        {.value = 10000000, .digits = 7, .text = " 1E+7 "},
        {.value = 9999999, .digits = 7, .text = " 9999999 "},
        {.value = 0.5, .digits = 7, .text = " .5 "},
        {.value = -0.25, .digits = 7, .text = "-.25 "},
        {.value = 1.5, .digits = 7, .text = " 1.5 "},
        {.value = 0.001, .digits = 7, .text = " .001 "},
        {.value = 0.000000125, .digits = 7, .text = " 1.25E-7 "},
        {.value = 0.00000001, .digits = 7, .text = " 1E-8 "},
        {.value = 0.0000001, .digits = 7, .text = " .0000001 "},
        {.value = 123.4567, .digits = 7, .text = " 123.4567 "},
        {.value = -1e20, .digits = 7, .text = "-1E+20 "},
        {.value = 1.5e-300, .digits = 7, .text = " 1.5E-300 "},
        {.value = 32768, .digits = 15, .text = " 32768 "},
        {.value = 1234, .digits = 15, .text = " 1234 "},
        {.value = 512, .digits = 15, .text = " 512 "},
        {.value = 2147483647, .digits = 15, .text = " 2147483647 "},
        {.value = -2147483648.0, .digits = 15, .text = "-2147483648 "},
        {.value = 4294967295.0, .digits = 15, .text = " 4294967295 "},
        {.value = 2147483647, .digits = 7, .text = " 2.147484E+9 "},
        {.value = 123456789012345.0, .digits = 15, .text = " 123456789012345 "},
        {.value = 1234567890123456.0, .digits = 15, .text = " 1.23456789012346E+15 "},
        {.value = 0.1 + 0.2, .digits = 15, .text = " .3 "},
    };
    for (const NumberCase& c : cases) {
        // std::to_string writes six decimals, so the smallest values appear as 0.000000 in the
        // trace.
        SCOPED_TRACE(std::to_string(c.value) + " with " + std::to_string(c.digits));
        EXPECT_EQ(format_number(c.value, c.digits), c.text);
    }
}

TEST(FormatNumber, RoundsHalfAwayFromZeroWithCarry) {
    // 0.125 and 2.5 are exact in binary and thus true ties: they give .13 and 3, where rounding to
    // even would give .12 and 2. The form is chosen after rounding: 999999.96 becomes 1000000,
    // which has 7 digits and stays whole, while 9999999.6 grows to 8 digits and takes an exponent.
    // In the same way 0.99999996 loses its leading point and prints as 1.
    const NumberCase cases[] = {
        // Seven nines and .6: the carry runs through every digit and adds an integer digit,
        // which then no longer fits in 7.
        {.value = 9999999.6, .digits = 7, .text = " 1E+7 "},
        {.value = -9999999.6, .digits = 7, .text = "-1E+7 "},
        {.value = 999999.96, .digits = 7, .text = " 1000000 "},
        {.value = 9.9999996, .digits = 7, .text = " 10 "},
        {.value = 0.99999996, .digits = 7, .text = " 1 "},
        {.value = 1234567.5, .digits = 7, .text = " 1234568 "},
        {.value = -1234567.5, .digits = 7, .text = "-1234568 "},
        {.value = 1234567.4, .digits = 7, .text = " 1234567 "},
        {.value = 0.125, .digits = 2, .text = " .13 "},
        {.value = 2.5, .digits = 1, .text = " 3 "},
        {.value = 12345678, .digits = 7, .text = " 1.234568E+7 "},
        {.value = 999999999999999.5, .digits = 15, .text = " 1E+15 "},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " with " + std::to_string(c.digits));
        EXPECT_EQ(format_number(c.value, c.digits), c.text);
    }
}

TEST(FormatNumber, ValuesWithoutTextAreError6) {
    // Neither infinity has a text, whatever its sign, and NaN is refused with the same error
    // number.
    for (double value :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(value);
        try {
            // The returned text is ignored because only the throw matters here. Should the call
            // return, the failure is recorded and the loop goes on with the next value.
            format_number(value, 15);
            ADD_FAILURE() << "no error raised";
        } catch (const FatalError& error) {
            EXPECT_EQ(error.number, 6);
            EXPECT_NE(error.location, 0U);
        }
    }
}

TEST(ConsoleWriteNumber, KeepsTheFitRuleAndAddsNoLineEnd) {
    testing::TestMachine test;
    Console console(test.video, test.keyboard);
    console_start(console);
    console_clear(console);
    console_move_to_column(console, 75);
    // 12 characters from column 75 would end at 86: the item starts on the next row.
    console_write_number(console, 1234567890.0, 15);
    // The sign blank, 10 digits and the closing blank are 12 characters, so the cursor goes from
    // column 1 to 13. The closing blank counts although the row text compared below does not show
    // it.
    EXPECT_EQ(console.cursor(), (platform::Position{2, 13}));
    EXPECT_EQ(testing::screen_rows(test.video.grid())[0], "");
    EXPECT_EQ(testing::screen_rows(test.video.grid())[1], " 1234567890");
    // A short one continues on the same row.
    console_write_number(console, -5, 7);
    // The blank between the two numbers is the closing one of the first; the minus takes the sign
    // place of the second.
    EXPECT_EQ(testing::screen_rows(test.video.grid())[1], " 1234567890 -5");
    // "-5 " is 3 characters, from column 13 to 16, and no line end follows.
    EXPECT_EQ(console.cursor(), (platform::Position{2, 16}));
}

}  // namespace
}  // namespace ondrel::runtime
