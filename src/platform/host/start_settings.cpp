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

std::optional<std::string> checked_value(const StartSetting& setting, std::string& value,
                                         ImageCheck image_problem) {
    if (setting.kind == StartSetting::Kind::text) {
        value = setting.value;
        return std::nullopt;
    }
    value = absolute_path(setting.value);
    std::error_code error;
    if (setting.kind != StartSetting::Kind::directory ||
        std::filesystem::is_directory(value, error)) {
        return std::nullopt;
    }
    // A regular file is a disk image: it must hold a volume the drive can use.
    if (std::filesystem::exists(value, error) && !std::filesystem::is_regular_file(value, error)) {
        return "ondrel: " + setting.option + ": " + setting.value +
               " is neither a directory nor a disk image file";
    }
    if (!std::filesystem::exists(value, error) || image_problem == nullptr) {
        return "ondrel: " + setting.option + ": no such directory";
    }
    if (auto problem = image_problem(value)) {
        return "ondrel: " + setting.option + ": " + setting.value + ": " + *problem;
    }
    return std::nullopt;
}

// The images the environment maps (ONDREL_DRIVE_L=FILE), checked as an option's are.
std::optional<std::string> environment_image_refusal(ImageCheck image_problem) {
    constexpr std::string_view prefix = "ONDREL_DRIVE_";
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view setting(*entry);
        if (setting.size() < prefix.size() + 3 || setting.substr(0, prefix.size()) != prefix ||
            setting[prefix.size() + 1] != '=') {
            continue;
        }
        const std::string path(setting.substr(prefix.size() + 2));
        std::error_code error;
        if (image_problem == nullptr || !std::filesystem::is_regular_file(path, error)) {
            continue;
        }
        if (auto problem = image_problem(path)) {
            return "ondrel: " + std::string(setting.substr(0, prefix.size() + 1)) + ": " + path +
                   ": " + *problem;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> apply_start_settings(const StartSettings& settings,
                                                ImageCheck image_problem) {
    // Everything is checked before anything is changed.
    std::vector<std::string> values(settings.variables.size());
    for (std::size_t i = 0; i < settings.variables.size(); ++i) {
        if (auto refusal = checked_value(settings.variables[i], values[i], image_problem)) {
            return refusal;
        }
    }
    std::string start_directory;
    if (settings.start_directory) {
        if (auto refusal =
                checked_value(*settings.start_directory, start_directory, image_problem)) {
            return refusal;
        }
    }
    for (std::size_t i = 0; i < settings.variables.size(); ++i) {
        ::setenv(settings.variables[i].variable.c_str(), values[i].c_str(), 1);
    }
    if (auto refusal = environment_image_refusal(image_problem)) {
        return refusal;
    }
    // An image as C: is the current drive; the program stays in the directory it began in.
    std::error_code error;
    if (!start_directory.empty() && std::filesystem::is_regular_file(start_directory, error)) {
        ::setenv("ONDREL_DRIVE_C", start_directory.c_str(), 1);
        start_directory.clear();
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
    const std::string setting = std::string("ONDREL_DRIVE_") + letter + "=" + directory;
    UniqueFd found(::open(directory.c_str(), O_PATH | O_CLOEXEC));
    if (!found.valid()) {
        const int error_number = errno;
        if (error_number == ENOENT || error_number == ENOTDIR) {
            return "ondrel: " + setting + ": no such directory";
        }
        return "ondrel: " + setting + ": " + std::strerror(error_number);
    }
    // A regular file is a disk image, checked as the images are (environment_image_refusal).
    const ObjectStat info = stat_descriptor(found.get());
    if (info.ok() && !S_ISDIR(info.info.st_mode) && !S_ISREG(info.info.st_mode)) {
        return "ondrel: " + setting + ": neither a directory nor a disk image file";
    }
    return std::nullopt;
}

}  // namespace ondrel::platform
