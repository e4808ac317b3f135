// Moving a deleted file into a trash. See trash.hpp.
#include "platform/host/files/trash.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/environment.hpp"

namespace ondrel::platform {

namespace {

constexpr mode_t private_directory = 0700;
constexpr mode_t private_file = 0600;
// Names tried in files/ and info/ for one file before the trash is taken as full.
constexpr int most_names = 1000;
constexpr std::size_t longest_entry_name = 255;  // NAME_MAX of the file systems of Linux
constexpr std::string_view info_suffix = ".trashinfo";

HostOpen failed(int error_number) {
    HostOpen none;
    none.error_number = error_number;
    return none;
}

// The directory `name` below directory_fd, made private when missing, opened; never a link.
HostOpen open_or_make(int directory_fd, const char* name) {
    if (::mkdirat(directory_fd, name, private_directory) != 0 && errno != EEXIST) {
        return failed(errno);
    }
    UniqueFd fd(retry_interrupted([&] {
        return ::openat(directory_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
    const int error_number = fd.valid() ? 0 : errno;
    return {.fd = std::move(fd), .error_number = error_number};
}

// Every directory of an absolute path, made private where missing (the home trash and the
// data directory above it), opened; links on the way are the user's own and followed.
HostOpen open_or_make_path(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return failed(ENOENT);
    }
    UniqueFd at(retry_interrupted([] { return ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    std::size_t start = 1;
    while (at.valid() && start < path.size()) {
        std::size_t end = path.find('/', start);
        end = end == std::string::npos ? path.size() : end;
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (::mkdirat(at.get(), part.c_str(), private_directory) != 0 && errno != EEXIST) {
            return failed(errno);
        }
        at.reset(retry_interrupted(
            [&] { return ::openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    }
    const int error_number = at.valid() ? 0 : errno;
    return {.fd = std::move(at), .error_number = error_number};
}

// What a path names, escaped as a URI path is: every byte but the unreserved ones and "/".
std::string escaped_path(std::string_view path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' ||
                           c == '~' || c == '/';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

std::string local_time_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return {text, length};
}

bool write_whole(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written =
            retry_interrupted([&] { return ::write(fd, text.data() + done, text.size() - done); });
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The entry renamed to `to` below to_fd, never over an entry there: 0, or -1 with errno. A file
// system that cannot rename without replacing (EINVAL) gets a look first; the name is ours
// anyway, reserved by the .trashinfo just made.
int move_without_replacing(int from_fd, const std::string& from, int to_fd, const std::string& to) {
    if (::renameat2(from_fd, from.c_str(), to_fd, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL) {
        return -1;
    }
    struct stat there {};
    if (::fstatat(to_fd, to.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(from_fd, from.c_str(), to_fd, to.c_str());
}

// The name a file is kept under in files/ (its info is that and ".trashinfo"): its own, with
// ".2", ".3" ... for the second and later of a name, cut where a long name and its info would
// not fit a directory entry (the info's Path keeps the whole name). A cut never splits a UTF-8
// character.
std::string kept_name(const std::string& name, int number) {
    const std::string suffix = number == 1 ? "" : "." + std::to_string(number);
    const std::size_t room = longest_entry_name - info_suffix.size() - suffix.size();
    std::size_t length = std::min(name.size(), room);
    while (length > 0 && length < name.size() &&
           (static_cast<unsigned char>(name[length]) & 0xC0U) == 0x80U) {
        --length;
    }
    return name.substr(0, length) + suffix;
}

// The file into the trash open as trash_fd, recorded under `path`: 0 or errno.
int put_into(int trash_fd, const std::string& path, int directory_fd, const std::string& name) {
    HostOpen files = open_or_make(trash_fd, "files");
    HostOpen info = open_or_make(trash_fd, "info");
    if (!files.ok() || !info.ok()) {
        return files.ok() ? info.error_number : files.error_number;
    }
    const std::string text = trash_info_text(escaped_path(path), local_time_now());
    for (int number = 1; number <= most_names; ++number) {
        const std::string kept = kept_name(name, number);
        const std::string info_name = kept + std::string(info_suffix);
        UniqueFd record(retry_interrupted([&] {
            return ::openat(info.fd.get(), info_name.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, private_file);
        }));
        if (!record.valid()) {
            if (errno == EEXIST) {
                continue;  // another file of that name is in the trash already
            }
            return errno;
        }
        const bool written = write_whole(record.get(), text);
        int error_number = written ? 0 : (errno != 0 ? errno : EIO);
        record.reset();
        if (written && move_without_replacing(directory_fd, name, files.fd.get(), kept) == 0) {
            return 0;
        }
        error_number = written ? errno : error_number;
        ::unlinkat(info.fd.get(), info_name.c_str(), 0);
        if (error_number != EEXIST) {
            return error_number;
        }
    }
    return ENOSPC;
}

// The mount a path is on, as the kernel numbers it (or its device where it does not say).
std::optional<std::uint64_t> mount_of(const std::string& path) {
    struct statx facts {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &facts) != 0) {
        return std::nullopt;
    }
    if ((facts.stx_mask & STATX_MNT_ID) != 0) {
        return facts.stx_mnt_id;
    }
    return (std::uint64_t{facts.stx_dev_major} << 32) | facts.stx_dev_minor;
}

// The top directory of the mount that holds the directory at `path`.
std::string top_directory_of(std::string path) {
    const std::optional<std::uint64_t> mount = mount_of(path);
    while (mount && path != "/") {
        const std::size_t slash = path.find_last_of('/');
        std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        if (mount_of(parent) != mount) {
            break;
        }
        path = std::move(parent);
    }
    return path;
}

}  // namespace

std::optional<Trash> Trash::for_user(const Environment& environment) {
    const std::optional<std::string> data = environment.value("XDG_DATA_HOME");
    if (data && !data->empty() && data->front() == '/') {
        return Trash(*data + "/Trash");
    }
    const std::optional<std::string> home = environment.value("HOME");
    if (home && !home->empty() && home->front() == '/') {
        return Trash(*home + "/.local/share/Trash");
    }
    return std::nullopt;
}

std::string trash_info_text(std::string_view path, std::string_view when) {
    std::string text = "[Trash Info]\nPath=";
    text += path;
    text += "\nDeletionDate=";
    text += when;
    text += "\n";
    return text;
}

HostOpen topdir_trash(int topdir_fd, uid_t uid) {
    const std::string own = std::to_string(uid);
    struct stat shared {};
    if (::fstatat(topdir_fd, ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) != 0) {
        UniqueFd top(retry_interrupted([&] {
            return ::openat(topdir_fd, ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }));
        if (top.valid()) {
            HostOpen mine = open_or_make(top.get(), own.c_str());
            if (mine.ok()) {
                return mine;
            }
        }
    }
    const std::string name = ".Trash-" + own;
    HostOpen mine = open_or_make(topdir_fd, name.c_str());
    struct stat facts {};
    if (mine.ok() && (::fstat(mine.fd.get(), &facts) != 0 || facts.st_uid != uid)) {
        return failed(EACCES);  // another user's trash is no place for our files
    }
    return mine;
}

int remove_host_entry(const std::optional<Trash>& trash, int directory_fd, const std::string& name,
                      std::string_view root_path, std::string_view relative) {
    if (trash) {
        std::string directory(root_path);
        if (!relative.empty()) {
            directory += directory == "/" ? "" : "/";
            directory += relative;
        }
        return trash->put(directory_fd, directory, name);
    }
    return ::unlinkat(directory_fd, name.c_str(), 0) == 0 ? 0 : errno;
}

int Trash::put(int directory_fd, const std::string& directory_path, const std::string& name) const {
    const int error_number = put_anywhere(directory_fd, directory_path, name);
    // A trash that cannot take the file is the delete refused (access denied), whatever the
    // reason; a file gone meanwhile, or descriptors run out, are what they are.
    const bool kept = error_number == 0 || error_number == ENOENT || error_number == EMFILE ||
                      error_number == ENFILE;
    return kept ? error_number : EACCES;
}

int Trash::put_anywhere(int directory_fd, const std::string& directory,
                        const std::string& name) const {
    if (home_trash_.empty()) {
        return EACCES;  // no home named: no trash to keep the file in
    }
    struct stat here {};
    if (directory.empty() || directory.front() != '/' || ::fstat(directory_fd, &here) != 0) {
        return EACCES;
    }
    const std::string original = (directory == "/" ? "" : directory) + "/" + name;
    HostOpen home = open_or_make_path(home_trash_);
    struct stat home_facts {};
    if (!home.ok() || ::fstat(home.fd.get(), &home_facts) != 0) {
        return home.ok() ? errno : home.error_number;  // the home trash cannot be written
    }
    if (home_facts.st_dev == here.st_dev) {
        const int error_number = put_into(home.fd.get(), original, directory_fd, name);
        if (error_number != EXDEV) {
            return error_number;
        }
    }
    // Another file system (or another mount of this one): the trash at the top of its mount,
    // where the path is kept relative to that top. A file is never copied between file
    // systems: a trash it cannot reach by a rename is refused.
    const std::string top = top_directory_of(directory);
    UniqueFd top_fd(
        retry_interrupted([&] { return ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!top_fd.valid()) {
        return errno;
    }
    HostOpen trash = topdir_trash(top_fd.get(), ::getuid());
    if (!trash.ok()) {
        return trash.error_number;
    }
    const std::string relative = top == "/" ? original.substr(1) : original.substr(top.size() + 1);
    return put_into(trash.fd.get(), relative, directory_fd, name);
}

}  // namespace ondrel::platform
