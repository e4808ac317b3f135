// An alias given out in a run stays its host file's for the run, even once that file is gone:
// a name a user read in a listing never comes to mean another file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host/files/host_dos_file_system.hpp"
#include "support/test_drive.hpp"

namespace ondrel::platform {
namespace {

using testing::dos_contents;
using testing::find_names;
using testing::TestDrive;

std::string numbered(const char* stem, int number) {
    const std::string digits = (number < 10 ? "0" : "") + std::to_string(number);
    return std::string(stem) + " " + digits + " x.txt";
}

TEST(AliasPromise, TheAliasOfADeletedFileIsNotGivenToAnother) {
    TestDrive drive;
    for (int n = 1; n <= 10; ++n) {
        drive.directory.write_file(numbered("abcdef", n), "f" + std::to_string(n));
    }
    // The tenth takes ABCDE~10.TXT: a two-digit tail leaves five characters of the base.
    const std::vector<std::string> first = find_names(*drive.dos, "*.*");
    ASSERT_NE(std::find(first.begin(), first.end(), "ABCDE~10.TXT"), first.end());
    ASSERT_EQ(dos_contents(*drive.dos, "ABCDE~10.TXT"), "f10");
    ASSERT_TRUE(drive.dos->remove("ABCDE~10.TXT"));
    // Ten names of another family whose tenth alias would be the same.
    for (int n = 1; n <= 10; ++n) {
        drive.directory.write_file(numbered("abcdeg", n), "g" + std::to_string(n));
    }
    const std::vector<std::string> second = find_names(*drive.dos, "*.*");
    EXPECT_EQ(std::find(second.begin(), second.end(), "ABCDE~10.TXT"), second.end());
    EXPECT_NE(std::find(second.begin(), second.end(), "ABCDE~11.TXT"), second.end());
    EXPECT_EQ(dos_contents(*drive.dos, "ABCDE~10.TXT"), "<error 2>");
    EXPECT_EQ(dos_contents(*drive.dos, "ABCDE~11.TXT"), "g10");
}

}  // namespace
}  // namespace ondrel::platform
