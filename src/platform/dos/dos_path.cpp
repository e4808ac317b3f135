/*
 * Takes a DOS path apart as text into a drive letter, the directories down from the root and a
 * last component, without asking a drive whether they exist. A relative path starts from the given
 * current directory, and each component then adds to that list, shortens it or becomes the last
 * one. The caller finds the letter with path_drive_letter first, because the current directory
 * passed in must be that drive's own.
 */
#include "platform/dos/dos_path.hpp"

#include <utility>
#include <vector>

namespace ondrel::platform::dos {

namespace {

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

bool is_drive_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool names_drive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && is_drive_letter(path[0]);
}

// The components of a path after its drive, empty ones (runs of separators) left out.
std::vector<std::string_view> path_components(std::string_view rest) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    // One step past the end closes the final component too: "A\\B" gives "A" and "B". The views
    // point into the path's text and must not outlive it.
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || is_separator(rest[i])) {
            if (i > start) {
                components.push_back(rest.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return components;
}

// Takes the components into result's directories and last component. "." and ".." are
// resolved on the DOS path itself, so ".." can never climb above the drive's root.
DosStatus take_components(const std::vector<std::string_view>& components, bool ends_at_directory,
                          DosPath& result) {
    for (std::size_t i = 0; i < components.size(); ++i) {
        std::string_view component = components[i];
        if (component == ".") {
            continue;
        }
        if (component == "..") {
            if (result.directories.empty()) {
                return DosError::path_not_found;
            }
            result.directories.pop_back();
            continue;
        }
        // A final "." or ".." never gets here, so "A\.." ends in a directory and has_last stays
        // false. The last component's status is left for the caller to judge, while a wildcard
        // among the directories fails below.
        if (i + 1 == components.size() && !ends_at_directory) {
            // "PRN:" names the device PRN, and "LPTR:" the file LPTR, as DOS reads them.
            if (component.size() > 1 && component.back() == ':') {
                component.remove_suffix(1);
            }
            result.last = parse_dos_component(component);
            result.has_last = true;
            break;
        }
        DosComponent directory = parse_dos_component(component);
        if (directory.status != ComponentStatus::name) {
            return DosError::path_not_found;
        }
        result.directories.push_back(std::move(directory.name));
    }
    return {};
}

}  // namespace

char path_drive_letter(std::string_view path, char current) {
    return names_drive(path) ? static_cast<char>(dos_upper(static_cast<std::uint8_t>(path[0])))
                             : current;
}

DosResult<DosPath> parse_dos_path(std::string_view path, char current_letter,
                                  const DirectoryPath& current) {
    DosPath result;
    result.letter = path_drive_letter(path, current_letter);
    std::string_view rest = path;
    if (names_drive(rest)) {
        rest.remove_prefix(2);
    } else if (rest.empty()) {
        return DosError::path_not_found;
    }
    const bool absolute = !rest.empty() && is_separator(rest.front());
    // "C:" leaves nothing and means the drive's current directory; "C:\" means its root. Neither
    // has a last component.
    const bool ends_at_directory = rest.empty() || is_separator(rest.back());
    if (!absolute) {
        // This is a copy, so ".." shortens only the result: from A\B, "..\X" gives directory A and
        // last component X.
        result.directories = current;
    }
    if (DosStatus taken = take_components(path_components(rest), ends_at_directory, result);
        !taken) {
        return taken.error();
    }
    return result;
}

// The order decides the error: a wildcard is a bad path before the device check is reached.
DosStatus names_one_entry(bool has_last, const DosComponent& last, bool is_device) {
    if (!has_last || last.status == ComponentStatus::wildcard) {
        return DosError::path_not_found;
    }
    if (last.status == ComponentStatus::invalid) {
        return DosError::file_not_found;
    }
    if (is_device) {
        return DosError::access_denied;
    }
    return {};
}

// The root gives an empty text; there is no drive letter or leading backslash.
std::string directory_text(const DirectoryPath& path) {
    std::string text;
    for (const std::string& name : path) {
        if (!text.empty()) {
            text.push_back('\\');
        }
        text += name;
    }
    return text;
}

}  // namespace ondrel::platform::dos
