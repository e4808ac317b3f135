// FAT disk images for the tests, made by the independent tools: mkfs.fat makes them in a
// temporary directory, mtools fills and reads them, fsck.fat checks them. The volume code
// under test never sees how they were made, only their bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_machine.hpp"

namespace ondrel::testing {

// The output of a shell command line (standard error joined), and its exit status.
struct CommandOutput {
    std::string text;
    int status = -1;
};
CommandOutput run_command(const std::string& command_line);

class FatImage {
  public:
    // mkfs.fat with options (e.g. "-F 12") on a new image of that many kilobytes.
    FatImage(const std::string& mkfs_options, std::uint64_t kilobytes);

    std::string path() const;
    // The image as mtools names it: the file, with the partition offset when there is one.
    std::string mtools_image() const;
    void make_directory(const std::string& dos_path) const;                 // mmd
    void put(const std::string& dos_path, const std::string& bytes) const;  // mcopy in
    std::string get(const std::string& dos_path) const;  // mcopy out; "<missing>"
    void set_attributes(const std::string& flags, const std::string& dos_path) const;  // mattrib
    // The names mdir lists in a directory, in its order ("NAME.EXT" short names).
    std::vector<std::string> listing(const std::string& dos_directory) const;
    // What fsck.fat -n finds wrong: empty for a sound volume.
    std::string check() const;

    std::vector<std::uint8_t> bytes() const;
    void store(const std::vector<std::uint8_t>& bytes) const;

    // The volume moved into the first partition of a disk image with a master boot record
    // (the partition of that type starting at sector 2048); mtools then reach it by offset.
    void partition(std::uint8_t type);

  private:
    TemporaryDirectory directory_;
    std::uint64_t partition_offset_ = 0;
};

}  // namespace ondrel::testing
