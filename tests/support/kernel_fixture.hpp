// The one fixture of the DOS kernel's rules, run for every kind of drive: each test gets a
// fresh drive of the kind as C:, and a few helpers that go through the DOS services alone, so
// that a rule proven here holds whatever the storage below.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/kernel_drives.hpp"
#include "support/test_drive.hpp"

namespace ondrel::testing {

class KernelRules : public ::testing::TestWithParam<DriveKind> {
  protected:
    void SetUp() override { drive_ = GetParam().make(); }

    platform::DosFileSystem& dos() { return drive_->dos(); }
    KernelDrive& drive() { return *drive_; }

    // A file made through the DOS services with its contents and attribute.
    void put_file(const std::string& path, const std::string& contents, std::uint8_t attribute = 0);
    // The file's contents read through the DOS services; "<error N>" when it cannot be opened.
    std::string contents(const std::string& path) { return dos_contents(dos(), path); }
    // The names a search finds, in order; by default with hidden, system and directories.
    std::vector<std::string> names(const std::string& pattern,
                                   std::uint8_t mask = platform::DosAttribute::hidden |
                                                       platform::DosAttribute::system |
                                                       platform::DosAttribute::directory) {
        return find_names(dos(), pattern, mask);
    }
    // The same in name order, for rules about which entries a search finds rather than their
    // order (a host directory hands them out by name, a disk image in its directory's order).
    std::vector<std::string> name_set(const std::string& pattern,
                                      std::uint8_t mask = platform::DosAttribute::hidden |
                                                          platform::DosAttribute::system |
                                                          platform::DosAttribute::directory) {
        std::vector<std::string> found = names(pattern, mask);
        std::sort(found.begin(), found.end());
        return found;
    }

  private:
    std::unique_ptr<KernelDrive> drive_;
};

std::span<const std::uint8_t> bytes_of(const std::string& text);

// The kinds' names as the tests' names show them.
struct DriveKindName {
    std::string operator()(const ::testing::TestParamInfo<DriveKind>& info) const {
        return info.param.name;
    }
};

}  // namespace ondrel::testing

// Runs a test file's KernelRules tests on every kind of drive.
#define ONDREL_KERNEL_RULES_ON_EVERY_DRIVE_KIND(suite)                              \
    INSTANTIATE_TEST_SUITE_P(suite, KernelRules,                                    \
                             ::testing::ValuesIn(::ondrel::testing::drive_kinds()), \
                             ::ondrel::testing::DriveKindName())
