// A child's start directory named by a host path, opened at each launch: the launcher tests'
// stand-in for the file services, which give the current directory of the current drive.
#pragma once

#include <filesystem>
#include <string>

#include "platform/host/start_directory.hpp"

namespace ondrel::testing {

class StartDirectoryAt final : public platform::StartDirectory {
  public:
    explicit StartDirectoryAt(std::string path) : path_(std::move(path)) {}
    // A missing directory is "path not found", as the file services answer.
    platform::DosResult<platform::UniqueFd> open_start_directory() override;

  private:
    std::string path_;
};

// The host path of the directory a child would start in now (through /proc); empty when there
// is none.
std::filesystem::path start_directory_path(platform::StartDirectory& directory);

}  // namespace ondrel::testing
