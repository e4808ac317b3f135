// The text primitives at their edges: clipping at the far end, error 5 for negative counts and
// columns below 1 (the count checked first), error 15 beyond the store's limit.
#include "runtime/text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using ondrel::runtime::FatalError;
using ondrel::runtime::Text;
namespace rt = ondrel::runtime;

// The result of an operation, or the number of the error it raised.
struct Outcome {
    // Without a value when the operation raised an error, which keeps that apart from an operation
    // that returned an empty text.
    std::optional<Text> text;
    int error = 0;
};

// Takes the operation as a function, not its result, so that it runs inside the try block. An
// exception of another type passes through and fails the test.
Outcome run(const std::function<Text()>& operation) {
    try {
        return {operation(), 0};
    } catch (const FatalError& error) {
        // Checked for each error that is caught, so the rows need to give only the number.
        EXPECT_NE(error.location, 0U);
        return {std::nullopt, error.number};
    }
}

TEST(Text, CuttingOperations) {
    // Columns count from 1, so column n holds the digit n - 1: a cut from column 10 gives "9".
    const Text ten = "0123456789";
    struct Case {
        const char* name;
        std::function<Text()> operation;
        // With these defaults a row names either the expected text or the expected error; the
        // other one stays at the value that means none.
        std::optional<Text> text = std::nullopt;
        int error = 0;
    };
    // From column 3 four characters are "2345"; from column 8 only three are left of the nine
    // asked for, which gives "789". A start past the end gives an empty text, but a negative count
    // is still error 5 there, as the row with column 20 shows. A negative count for blank text
    // gives 15 and not 5. The limit of 32750 holds for the finished text: 32749 + 1 characters are
    // accepted and 32750 + 1 are refused.
    const Case cases[] = {
        {.name = "left part longer than the text",
         .operation = [] { return rt::left_part("cls", 10); },
         .text = "cls"},
        {.name = "left part 0", .operation = [] { return rt::left_part("cls", 0); }, .text = ""},
        {.name = "left part 2", .operation = [] { return rt::left_part("cls", 2); }, .text = "cl"},
        {.name = "left part negative",
         .operation = [] { return rt::left_part("cls", -1); },
         .error = 5},
        {.name = "from column 1",
         .operation = [&] { return rt::substring_from(ten, 1); },
         .text = ten},
        {.name = "from the last column",
         .operation = [&] { return rt::substring_from(ten, 10); },
         .text = "9"},
        {.name = "from one past the end",
         .operation = [&] { return rt::substring_from(ten, 11); },
         .text = ""},
        {.name = "from two past the end",
         .operation = [&] { return rt::substring_from(ten, 12); },
         .text = ""},
        {.name = "from column 0",
         .operation = [&] { return rt::substring_from(ten, 0); },
         .error = 5},
        {.name = "substring inside",
         .operation = [&] { return rt::substring(ten, 3, 4); },
         .text = "2345"},
        {.name = "substring clipped",
         .operation = [&] { return rt::substring(ten, 8, 9); },
         .text = "789"},
        {.name = "substring past the end",
         .operation = [&] { return rt::substring(ten, 11, 2); },
         .text = ""},
        {.name = "substring count 0",
         .operation = [&] { return rt::substring(ten, 2, 0); },
         .text = ""},
        {.name = "substring negative count",
         .operation = [&] { return rt::substring(ten, 2, -1); },
         .error = 5},
        {.name = "substring column 0",
         .operation = [&] { return rt::substring(ten, 0, 2); },
         .error = 5},
        {.name = "substring past the end, negative count",
         .operation = [&] { return rt::substring(ten, 20, -1); },
         .error = 5},
        {.name = "right part of empty",
         .operation = [] { return rt::right_part("", 1); },
         .text = ""},
        {.name = "right part 1",
         .operation = [] { return rt::right_part("a\\", 1); },
         .text = "\\"},
        {.name = "right part longer",
         .operation = [] { return rt::right_part("ab", 5); },
         .text = "ab"},
        {.name = "right part negative",
         .operation = [] { return rt::right_part("ab", -2); },
         .error = 5},
        {.name = "blank text 0", .operation = [] { return rt::blank_text(0); }, .text = ""},
        {.name = "blank text 3", .operation = [] { return rt::blank_text(3); }, .text = "   "},
        {.name = "blank text at the limit",
         .operation = [] { return rt::blank_text(32750); },
         .text = Text(32750, ' ')},
        {.name = "blank text beyond the limit",
         .operation = [] { return rt::blank_text(32751); },
         .error = 15},
        {.name = "blank text negative",
         .operation = [] { return rt::blank_text(-1); },
         .error = 15},
        {.name = "concatenate",
         .operation = [] { return rt::concatenate("c:", "\\x"); },
         .text = "c:\\x"},
        {.name = "concatenate to the limit",
         .operation = [] { return rt::concatenate(Text(32749, 'a'), "b"); },
         .text = Text(32749, 'a') + "b"},
        {.name = "concatenate beyond the limit",
         .operation = [] { return rt::concatenate(Text(32750, 'a'), "b"); },
         .error = 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = run(c.operation);
        EXPECT_EQ(outcome.error, c.error);
        // Compared for error rows as well: two empty optionals are equal, so such a row also
        // demands that no text came back.
        EXPECT_EQ(outcome.text, c.text);
    }
}

TEST(Text, ZeroBytesAreOrdinaryBytes) {
    // The length has to be given, because a text built from the literal alone would end before the
    // zero byte and hold just "a".
    const Text with_zero("a\0b", 3);
    EXPECT_EQ(rt::text_length(with_zero), 3);
    // Column 2 is the zero byte itself, and the cut keeps it together with what follows.
    EXPECT_EQ(rt::substring_from(with_zero, 2), Text("\0b", 2));
}

TEST(Text, EqualityComparesLengthAndEveryByte) {
    struct Case {
        Text a;
        Text b;
        bool equal;
    };
    // A trailing blank and the case of letters both make a difference. The pair of "a" with a zero
    // byte and plain "a" differs only in length; a comparison that stops at the first zero byte
    // would call them equal.
    const Case cases[] = {
        {.a = "", .b = "", .equal = true},
        {.a = "", .b = " ", .equal = false},
        {.a = "cls", .b = "cls ", .equal = false},
        {.a = "cls", .b = "CLS", .equal = false},
        {.a = Text("a\0", 2), .b = "a", .equal = false},
        {.a = "time", .b = "time", .equal = true},
    };
    for (const Case& c : cases) {
        // The bar shows where the first text ends, which matters for the rows that differ only in
        // a blank.
        SCOPED_TRACE(c.a + "|" + c.b);
        EXPECT_EQ(rt::texts_equal(c.a, c.b), c.equal);
    }
}

}  // namespace
