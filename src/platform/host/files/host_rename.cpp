// Renames that never replace, with their fallbacks for file systems that cannot.
#include "platform/host/files/host_rename.hpp"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/host/files/dos_attributes.hpp"
#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

namespace {

// Copies everything from source to target; 0 or the errno of the failure.
int copy_contents(int source, int target) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t count =
            retry_interrupted([&] { return ::read(source, buffer.data(), buffer.size()); });
        if (count <= 0) {
            return count < 0 ? errno : 0;
        }
        for (ssize_t done = 0; done < count;) {
            const ssize_t written = retry_interrupted(
                [&] { return ::write(target, buffer.data() + done, count - done); });
            if (written < 0) {
                return errno;
            }
            done += written;
        }
    }
}

// Moves a symbolic link to another host file system as mv does: a new link with the same
// target, then the old one removed (the new one goes again when that fails).
int relink_then_unlink(int from_directory, const std::string& from_name, int to_directory,
                       const std::string& to_name, const struct stat& info) {
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 2);
    for (;;) {
        const ssize_t length =
            ::readlinkat(from_directory, from_name.c_str(), target.data(), target.size());
        if (length < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            target[static_cast<std::size_t>(length)] = '\0';
            break;
        }
        target.resize(target.size() * 2);  // re-pointed to a longer target meanwhile
    }
    if (::symlinkat(target.data(), to_directory, to_name.c_str()) != 0) {
        return errno;
    }
    if (::unlinkat(from_directory, from_name.c_str(), 0) != 0) {
        const int error_number = errno;
        ::unlinkat(to_directory, to_name.c_str(), 0);
        return error_number;
    }
    return 0;
}

// Copies a regular file to a new name on another host file system (the same DOS drive can
// span two when a directory inside it is a mount point), then removes the original. The
// original goes only once the copy is complete and closed; a failed copy is removed again.
int copy_then_unlink(int from_directory, const std::string& from_name, int to_directory,
                     const std::string& to_name, const struct stat& entry) {
    // Opened as every other open, and only once the entry is known to be a regular file: a
    // FIFO would block, and opening a device node acts on the device.
    UniqueFd source(::openat(from_directory, from_name.c_str(),
                             O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!source.valid()) {
        return errno;
    }
    ObjectStat info = stat_descriptor(source.get());
    if (!info.ok() || !S_ISREG(info.info.st_mode) || !same_object(info.info, entry)) {
        return EACCES;  // replaced by something else meanwhile
    }
    UniqueFd target(::openat(to_directory, to_name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             info.info.st_mode & 07777));
    if (!target.valid()) {
        return errno;
    }
    int error_number = copy_contents(source.get(), target.get());
    const timespec times[2] = {info.info.st_atim, info.info.st_mtim};
    ::futimens(target.get(), times);
    copy_stored_attribute(source.get(), target.get());
    if (::fsync(target.get()) != 0 && error_number == 0) {
        error_number = errno;
    }
    if (::close(target.release()) != 0 && error_number == 0) {
        error_number = errno;
    }
    if (error_number == 0 && ::unlinkat(from_directory, from_name.c_str(), 0) != 0) {
        error_number = errno;
    }
    if (error_number != 0) {
        ::unlinkat(to_directory, to_name.c_str(), 0);
    }
    return error_number;
}

// An entry moved to another host file system by its kind, looked at first without following
// or opening anything: a link is made again, a regular file copied; a FIFO, socket or device
// node is refused (EACCES), as every open of one is.
int move_across(int from_directory, const std::string& from_name, int to_directory,
                const std::string& to_name) {
    ObjectStat entry = stat_entry(from_directory, from_name.c_str());
    if (!entry.ok()) {
        return entry.error_number;
    }
    if (S_ISLNK(entry.info.st_mode)) {
        return relink_then_unlink(from_directory, from_name, to_directory, to_name, entry.info);
    }
    if (!S_ISREG(entry.info.st_mode)) {
        return EACCES;
    }
    return copy_then_unlink(from_directory, from_name, to_directory, to_name, entry.info);
}

}  // namespace

int rename_no_replace(int from_directory, const std::string& from_name, int to_directory,
                      const std::string& to_name, bool is_directory) {
    if (::renameat2(from_directory, from_name.c_str(), to_directory, to_name.c_str(),
                    RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno == EXDEV) {
        // One DOS drive, two host file systems: DOS programs never expect "not same device"
        // here. A file is copied; a directory cannot move and is refused.
        return is_directory ? EACCES
                            : move_across(from_directory, from_name, to_directory, to_name);
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
    // The file system cannot rename without replacing: a file is linked under the new name
    // (which fails if it exists) and then unlinked; a directory is checked first.
    if (!is_directory) {
        if (::linkat(from_directory, from_name.c_str(), to_directory, to_name.c_str(), 0) != 0) {
            return errno;
        }
        if (::unlinkat(from_directory, from_name.c_str(), 0) != 0) {
            const int error_number = errno;
            ::unlinkat(to_directory, to_name.c_str(), 0);
            return error_number;
        }
        return 0;
    }
    if (stat_entry(to_directory, to_name.c_str()).ok()) {
        return EEXIST;
    }
    return ::renameat(from_directory, from_name.c_str(), to_directory, to_name.c_str()) == 0
               ? 0
               : errno;
}

}  // namespace ondrel::platform
