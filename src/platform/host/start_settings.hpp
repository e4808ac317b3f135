// Settings given on the command line, carried out on the process before the machine is built:
// each one is the environment variable it stands for (so the machine reads options and
// variables alike, and an option wins), and a directory to start in ("--drive C=DIR"), since
// drive C: is the directory the program starts in.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ondrel::platform {

struct StartSetting {
    enum class Kind {
        text,       // taken as it stands
        file_path,  // a host path; a relative one is taken from the directory started in
        directory,  // a host directory that must exist; made absolute like a path
    };
    std::string variable;  // empty for the start directory
    std::string value;
    Kind kind = Kind::text;
    std::string option;  // as the user wrote it ("--drive D=/srv/dos"), for a refusal
};

struct StartSettings {
    std::vector<StartSetting> variables;          // in the order given; a later one wins
    std::optional<StartSetting> start_directory;  // a directory to enter before the start
};

// Sets the variables and enters the start directory. Returns the one-line refusal (without a
// line end) when a directory named does not exist (checked before anything is set) or cannot
// be entered; the program is then not started.
// Why a disk image file cannot be a drive, or none (regular files named as drives are
// checked by it; without one they are refused as no directory).
using ImageCheck = std::optional<std::string> (*)(const std::string& host_path);
std::optional<std::string> apply_start_settings(const StartSettings& settings,
                                                ImageCheck image_problem = nullptr);

// The directory the program now runs in, which is drive C:, checked before anything starts:
// the one-line refusal when it has been removed, or when its path is longer than the host
// can open (drive C: could not be found by it). Nothing otherwise.
std::optional<std::string> start_directory_refusal();

// The directory a drive variable (ONDREL_DRIVE_<letter>) names, checked at the start as the
// directory of a --drive option is: the one-line refusal when nothing is there, or what is
// there is neither a directory nor a disk image file. Nothing otherwise.
std::optional<std::string> drive_variable_refusal(char letter, const std::string& directory);

}  // namespace ondrel::platform
