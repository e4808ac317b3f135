#include "platform/host/start_settings.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

namespace {

// Relative paths are taken from the directory the program was started from, before it
// enters another one, as the user who typed them meant.
std::string absolute_path(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

std::optional<std::string> checked_value(const StartSetting& setting, std::string& value) {
    if (setting.kind == StartSetting::Kind::text) {
        value = setting.value;
        return std::nullopt;
    }
    value = absolute_path(setting.value);
    std::error_code error;
    if (setting.kind == StartSetting::Kind::directory &&
        !std::filesystem::is_directory(value, error)) {
        return "ondrel: " + setting.option + ": no such directory";
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> apply_start_settings(const StartSettings& settings) {
    // Everything is checked before anything is changed.
    std::vector<std::string> values(settings.variables.size());
    for (std::size_t i = 0; i < settings.variables.size(); ++i) {
        if (auto refusal = checked_value(settings.variables[i], values[i])) {
            return refusal;
        }
    }
    std::string start_directory;
    if (settings.start_directory) {
        if (auto refusal = checked_value(*settings.start_directory, start_directory)) {
            return refusal;
        }
    }
    for (std::size_t i = 0; i < settings.variables.size(); ++i) {
        ::setenv(settings.variables[i].variable.c_str(), values[i].c_str(), 1);
    }
    if (!start_directory.empty()) {
        if (::chdir(start_directory.c_str()) != 0) {
            return "ondrel: " + settings.start_directory->option + ": cannot enter the directory";
        }
        // The programs that "run" starts see where they are.
        ::setenv("PWD", start_directory.c_str(), 1);
    }
    return std::nullopt;
}

namespace {

// 0 when the directory at path opens as one, else the errno of the failure.
int directory_open_error(const std::string& path) {
    UniqueFd directory(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return directory.valid() ? 0 : errno;
}

}  // namespace

std::optional<std::string> start_directory_refusal() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    int error_number = error ? error.value() : directory_open_error(here.string());
    if (error_number == 0) {
        return std::nullopt;
    }
    if (error_number == ENOENT) {
        return std::string("ondrel: the directory it was started in has been removed");
    }
    if (error_number == ENAMETOOLONG) {
        return "ondrel: the path of the directory it was started in is longer than the host "
               "allows (" +
               std::to_string(here.string().size()) + " bytes)";
    }
    return std::string("ondrel: the directory it was started in cannot be used: ") +
           std::strerror(error_number);
}

std::optional<std::string> drive_variable_refusal(char letter, const std::string& directory) {
    const int error_number = directory_open_error(directory);
    if (error_number == 0) {
        return std::nullopt;
    }
    const std::string setting = std::string("ONDREL_DRIVE_") + letter + "=" + directory;
    if (error_number == ENOENT || error_number == ENOTDIR) {
        return "ondrel: " + setting + ": no such directory";
    }
    return "ondrel: " + setting + ": " + std::strerror(error_number);
}

}  // namespace ondrel::platform
