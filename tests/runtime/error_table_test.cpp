// The translation of DOS codes into run-time error numbers, against the published table, and
// the error location that names the failing call.
#include "runtime/error_table.hpp"

#include <gtest/gtest.h>

#include <set>

namespace {

using ondrel::platform::DosError;
using ondrel::runtime::FatalError;

TEST(ErrorTable, TranslatesEveryDosCode) {
    struct Case {
        int code;
        int number;
    };
    // Several codes may share one number: 2 and 18 both give 53. The codes are plain integers,
    // cast to DosError in the loop, so the rows can be compared with the table at sight.
    const Case cases[] = {
        {0, 51},  {1, 75},   {2, 53},  {3, 76},  {4, 67},   {5, 75},  {6, 51},  {7, 242}, {8, 7},
        {9, 242}, {10, 242}, {11, 51}, {12, 51}, {13, 51},  {14, 68}, {15, 68}, {16, 75}, {17, 74},
        {18, 53}, {19, 70},  {20, 68}, {21, 71}, {22, 51},  {23, 72}, {24, 51}, {25, 72}, {26, 72},
        {27, 72}, {28, 27},  {29, 72}, {30, 72}, {31, 57},  {32, 70}, {33, 70}, {34, 75}, {36, 75},
        {39, 75}, {80, 75},  {83, 75}, {87, 75}, {255, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(error_number(ondrel::runtime::runtime_error_for(static_cast<DosError>(c.code))),
                  c.number);
    }
}

// Turns the thrown error into a value. The default argument is evaluated where raised is called,
// so each call in a test passes on its own location; taken inside the body, it would be the same
// for every call.
FatalError raised(DosError code,
                  const ondrel::runtime::CallSite& where = ondrel::runtime::SourceLocation::current()) {
    try {
        ondrel::runtime::raise_dos_error(code, where);
    } catch (const FatalError& error) {
        return error;
    }
    // Reached only when nothing was thrown; the caller's checks then see a default FatalError.
    return {};
}

TEST(ErrorTable, LocationNamesTheCallAndIsZeroFrom241Up) {
    const FatalError first = raised(DosError::file_not_found);
    const FatalError second = raised(DosError::file_not_found);
    // DOS code 7, which becomes 242 and so falls in the range that carries no location.
    const FatalError memory = raised(DosError::memory_blocks_destroyed);
    EXPECT_EQ(first.number, 53);
    EXPECT_NE(first.location, 0U);
    EXPECT_NE(second.location, 0U);
    EXPECT_NE(first.location, second.location);
    EXPECT_EQ(memory.number, 242);
    EXPECT_EQ(memory.location, 0U);
}

TEST(ErrorTable, LocationIsTheSameForTheSameCallSite) {
    std::set<std::uint32_t> locations;
    // One call site passed three times: the set keeps a single entry only if the location does not
    // change between passes.
    for (int i = 0; i < 3; ++i) {
        locations.insert(raised(DosError::path_not_found).location);
    }
    EXPECT_EQ(locations.size(), 1U);
}

}  // namespace
