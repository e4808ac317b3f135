// The disk services of the run-time layer: the directory listing with the free space, delete
// by pattern, rename, change and report the current directory, and the attribute query. Each
// hands its text to the DOS machine the way the run-time library does (a zero byte ends a path
// there, as in DOS's own ASCIZ form) and turns every refusal into a run-time error, with the
// few translations of its own that these services make (rename refused for access is 58, a
// wildcard given to change directory is 76, and so on).
#include "runtime/disk_services.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/dos_file_system.hpp"
#include "platform/machine.hpp"
#include "platform/short_copy.hpp"
#include "platform/wildcard.hpp"
#include "runtime/error_table.hpp"
#include "runtime/machine_parts.hpp"
#include "runtime/number_text.hpp"

namespace ondrel::runtime {

namespace {

using platform::DosAttribute;
using platform::DosError;

// Find-first masks: directories for the listing; hidden and system for rename; everything
// but the volume label for the attribute query.
constexpr std::uint8_t listing_mask = DosAttribute::directory;
constexpr std::uint8_t rename_mask = DosAttribute::hidden | DosAttribute::system;
constexpr std::uint8_t attribute_mask =
    DosAttribute::hidden | DosAttribute::system | DosAttribute::directory;

// The path buffer of change directory and the attribute query holds 255 characters and the
// zero byte; no path DOS accepts comes near it.
constexpr std::size_t path_buffer_length = 255;
constexpr std::size_t rename_name_limit = 127;

constexpr int listing_cell_width = 18;

platform::DosFileSystem& dos_of(Runtime& runtime) {
    return *machine_parts(runtime).dos;
}

// What DOS sees of a text: everything before the first zero byte.
Text as_dos_path(const Text& text) {
    return text.substr(0, text.find('\0'));
}

// The first "." of a DOS name from a place on; a name is a dozen bytes, too few to hand the
// search to the library.
std::size_t dot_from(std::string_view name, std::size_t from) {
    for (std::size_t i = from; i < name.size(); ++i) {
        if (name[i] == '.') {
            return i;
        }
    }
    return std::string::npos;
}

// One 18-character cell: the name before its first ".", padded to 8; the "." and what follows
// it up to the next "." (so "." and ".." both show a lone "."), padded to 4; the kind. A DOS
// name's parts fit those widths, so the cell is made in place of fixed size, with no text
// allocated or grown per entry; longer parts (which no search gives) would be cut.
struct ListingCell {
    static constexpr std::size_t width = listing_cell_width;
    std::array<char, width> codes{};

    ListingCell(std::string_view name, bool is_directory) {
        codes.fill(' ');
        const std::size_t dot = dot_from(name, 0);
        platform::copy_short(codes.data(), name.data(),
                             std::min({dot, name.size(), std::size_t{8}}));
        if (dot != std::string::npos) {
            const std::size_t end = std::min(dot_from(name, dot + 1), name.size());
            platform::copy_short(codes.data() + 8, name.data() + dot,
                                 std::min<std::size_t>(end - dot, 4));
        }
        if (is_directory) {
            std::memcpy(codes.data() + 12, "<DIR> ", 6);
        }
    }
    std::string_view text() const { return {codes.data(), codes.size()}; }
};

// Bytes per sector x sectors per cluster x free clusters. DOS reports at most 2 GB free (the
// largest 32-bit count); a host figure beyond that is shown as that largest count.
std::int32_t free_bytes(const platform::DiskFree& free) {
    std::uint64_t bytes =
        std::uint64_t{free.bytes_per_sector} * free.sectors_per_cluster * free.free_clusters;
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(std::min(bytes, largest));
}

}  // namespace

void list_directory(Runtime& runtime, const CallSite& where) {
    Console& console = runtime.console;
    platform::DosFileSystem& dos = dos_of(runtime);
    console_line_end(console);

    // A listing shows names and kinds only: the host is not asked for sizes and times.
    const int width = console.width();
    platform::DosStatus listed =
        dos.list_names("*.*", listing_mask, [&](std::string_view name, bool is_directory) {
            if (console.column() + (listing_cell_width - 1) >= width) {
                console_line_end(console);
            }
            console_write_codes(console, ListingCell(name, is_directory).text());
        });
    if (!listed) {
        // No more files (18) and file not found (2) both mean an empty directory: 53.
        raise_dos_error(listed.error(), where);
    }
    console_line_end(console);

    auto free = dos.free_space(0);
    if (!free) {
        raise_dos_error(free.error(), where);
    }
    console_write_codes(console, format_number(free_bytes(*free), 15, where) + "Bytes free");
    console_line_end(console);
}

void delete_files(Runtime& runtime, const Text& pattern_text, const CallSite& where) {
    if (pattern_text.empty()) {
        raise_error(RuntimeError::illegal_function_call, where);
    }
    platform::DosFileSystem& dos = dos_of(runtime);
    Text pattern = as_dos_path(pattern_text);
    // A pattern that ends at a directory ("SUB\\", "SUB/", "C:") deletes its plain files.
    if (!pattern.empty() &&
        (pattern.back() == ':' || pattern.back() == '\\' || pattern.back() == '/')) {
        pattern += "*.*";
    }
    // The machine deletes the plain files the pattern matches, each checked as it goes; the
    // first refusal ends the deletion with the files before it gone.
    if (auto removed = dos.remove_matching(pattern); !removed) {
        raise_dos_error(removed.error(), where);
    }
}

void rename_file(Runtime& runtime, const Text& old_name, const Text& new_name,
                 const CallSite& where) {
    for (const Text* name : {&new_name, &old_name}) {
        if (name->size() > rename_name_limit || platform::has_wildcard(*name)) {
            raise_error(RuntimeError::bad_file_name, where);
        }
    }
    platform::DosFileSystem& dos = dos_of(runtime);
    const Text old_path = as_dos_path(old_name);
    const Text new_path = as_dos_path(new_name);

    // The old name must name a file (hidden and system ones too, directories not); whatever
    // keeps the search from finding one, the answer is "file not found".
    if (old_path.empty()) {
        raise_error(RuntimeError::file_not_found, where);
    }
    platform::FindState search;
    auto found = dos.find_first(old_path, rename_mask, search);
    if (!found) {
        // Out of descriptors is no missing file.
        if (found.error() == DosError::too_many_open_files) {
            raise_dos_error(found.error(), where);
        }
        raise_error(RuntimeError::file_not_found, where);
    }
    // A read-only file keeps its name as it is kept from being deleted: 75, where a refusal
    // of the new name is 58.
    if (found->attribute.is_read_only()) {
        raise_error(RuntimeError::path_file_access, where);
    }

    auto renamed = dos.rename(old_path, new_path);
    if (!renamed) {
        if (renamed.error() == DosError::access_denied) {
            raise_error(RuntimeError::file_already_exists, where);
        }
        raise_dos_error(renamed.error(), where);
    }
}

void change_directory(Runtime& runtime, const Text& path, const CallSite& where) {
    Text upper = upper_case_ascii(path.substr(0, path_buffer_length));
    if (platform::has_wildcard(upper)) {
        raise_error(RuntimeError::path_not_found, where);
    }
    auto changed = dos_of(runtime).change_directory(as_dos_path(upper));
    if (!changed) {
        // Change directory knows only directories: a missing one is "path not found".
        DosError error = changed.error();
        raise_dos_error(error == DosError::file_not_found ? DosError::path_not_found : error,
                        where);
    }
}

Text current_directory(Runtime& runtime, const Text& drive, const CallSite& where) {
    platform::DosFileSystem& dos = dos_of(runtime);
    std::uint8_t number = 0;
    char letter = 0;
    if (drive.empty()) {
        letter = static_cast<char>('A' + dos.current_drive());
    } else {
        letter = upper_case_ascii(drive.substr(0, 1)).front();
        // A character that is no drive letter names no drive; DOS answers "invalid drive".
        number = letter >= 'A' && letter <= 'Z' ? static_cast<std::uint8_t>(letter - 'A' + 1)
                                                : std::uint8_t{0xFF};
    }
    auto path = dos.current_directory(number);
    if (!path) {
        raise_dos_error(path.error(), where);
    }
    Text result;
    result.reserve(3 + path->size());
    result.push_back(letter);
    result += ":\\";
    result += *path;
    return result;
}

int file_attribute(Runtime& runtime, const Text& name, const CallSite& where) {
    Text upper = upper_case_ascii(name.substr(0, path_buffer_length));
    if (platform::has_wildcard(upper)) {
        raise_error(RuntimeError::bad_file_name, where);
    }
    platform::FindState search;
    auto found = dos_of(runtime).find_first(as_dos_path(upper), attribute_mask, search);
    if (!found) {
        raise_dos_error(found.error(), where);
    }
    return found->attribute.raw();
}

}  // namespace ondrel::runtime
