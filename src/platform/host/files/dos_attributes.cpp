// user.DOSATTRIB read and written on host files, and the attribute byte derived from the host.
#include "platform/host/files/dos_attributes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/host/files/dos_directory.hpp"
#include "platform/host/files/drive_root.hpp"

namespace ondrel::platform {

namespace {

constexpr const char* attribute_name = "user.DOSATTRIB";

// Room for every form this layer reads: Samba's largest blob (level 3) is under 80 bytes.
// Only the bytes a read reports are looked at, so the reads made for every entry of a
// directory leave the room as it is, not cleared first.
using ValueBuffer = std::array<char, 256>;

// getxattrat (Linux 6.13): the same number on every architecture with the common table.
#if defined(SYS_getxattrat)
constexpr long getxattrat_number = SYS_getxattrat;
#elif defined(__x86_64__) || defined(__aarch64__) || defined(__riscv)
constexpr long getxattrat_number = 464;
#else
constexpr long getxattrat_number = -1;
#endif

struct XattrArguments {
    std::uint64_t value = 0;
    std::uint32_t size = 0;
    std::uint32_t flags = 0;
};

// The answer of a host read: its length, or -1 and the error number.
StoredRead stored_from_value(ssize_t length, int error_number, const ValueBuffer& buffer) {
    StoredRead read;
    if (length < 0) {
        switch (error_number) {
            case ENODATA:
            case ERANGE:  // bigger than any form this layer reads
                read.outcome = StoredAttribute::absent;
                break;
            case ENOTSUP:
                read.outcome = StoredAttribute::unsupported;
                break;
            default:
                read.outcome = StoredAttribute::failed;
                read.error_number = error_number;
                break;
        }
        return read;
    }
    std::optional<std::uint32_t> parsed =
        parse_dosattrib(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
    if (parsed) {
        read.outcome = StoredAttribute::present;
        read.mask = *parsed;
    }
    return read;
}

// The errors by which a sandbox or an older kernel says that getxattrat itself is not there:
// ENOSYS from the kernel, EPERM from a container profile that does not know the call, and
// EINVAL or EOPNOTSUPP from filters that answer unknown calls with those.
bool may_mean_no_such_call(int error_number) {
    return error_number == ENOSYS || error_number == EPERM || error_number == EINVAL ||
           error_number == EOPNOTSUPP;
}

// One getxattrat of an entry, not following a link; -1 with errno set on failure.
long getxattrat_value(int directory_fd, const char* name, ValueBuffer& buffer, std::uint32_t room) {
    XattrArguments arguments;
    arguments.value = reinterpret_cast<std::uintptr_t>(buffer.data());
    arguments.size = room;
    return ::syscall(getxattrat_number, directory_fd, name, AT_SYMLINK_NOFOLLOW, attribute_name,
                     &arguments, sizeof arguments);
}

// getxattrat with the value's room settled: most host files carry no stored attribute, so
// they are asked with no room for a value, which spares the kernel a buffer per call, and
// only one that has a value is asked again. After a value the next entry is asked with room
// at once, so a directory whose files all carry one (a Samba share) still takes one call per
// entry. expect_value carries that from one entry to the next.
long getxattrat_entry(int directory_fd, const char* name, ValueBuffer& buffer, bool& expect_value) {
    const bool with_room = expect_value;
    long length = getxattrat_value(directory_fd, name, buffer,
                                   with_room ? static_cast<std::uint32_t>(buffer.size()) : 0);
    if (length > 0 && !with_room) {
        length =
            getxattrat_value(directory_fd, name, buffer, static_cast<std::uint32_t>(buffer.size()));
    }
    expect_value = length > 0 || (length < 0 && errno == ERANGE);
    return length;
}

StoredRead failed_read(int error_number) {
    StoredRead read;
    read.outcome = StoredAttribute::failed;
    read.error_number = error_number;
    return read;
}

StoredRead read_from_descriptor(int fd) {
    ValueBuffer buffer;
    const ssize_t length = ::fgetxattr(fd, attribute_name, buffer.data(), buffer.size());
    return stored_from_value(length, length < 0 ? errno : 0, buffer);
}

// The value of an object found as `found`, from the descriptor opened of it (or the errno of
// that open): only when it is still the same object.
StoredRead read_if_same(const HostOpen& opened, const struct stat& found) {
    if (!opened.ok()) {
        return failed_read(opened.error_number);
    }
    ObjectStat now = stat_descriptor(opened.fd.get());
    if (!now.ok()) {
        return failed_read(now.error_number);
    }
    if (!same_object(now.info, found)) {
        return failed_read(EBUSY);  // replaced by something else meanwhile
    }
    return read_from_descriptor(opened.fd.get());
}

constexpr int read_flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// An entry of a directory read from a descriptor of its own: a link, FIFO, socket or device
// node keeps no user attribute and is not opened.
StoredRead read_entry_opened(int directory_fd, const char* name) {
    ObjectStat found = stat_entry(directory_fd, name);
    if (!found.ok()) {
        return failed_read(found.error_number);
    }
    const mode_t kind = found.info.st_mode & S_IFMT;
    if (kind != S_IFREG && kind != S_IFDIR) {
        return {};
    }
    HostOpen opened;
    opened.fd.reset(::openat(directory_fd, name,
                             read_flags | O_NOFOLLOW | (kind == S_IFDIR ? O_DIRECTORY : 0)));
    opened.error_number = opened.ok() ? 0 : errno;
    return read_if_same(opened, found.info);
}

StoredRead lgetxattr_entry(int directory_fd, const std::string& directory, const char* name) {
    ValueBuffer buffer;
    const std::string host_path = join_host_path(directory, name);
    ssize_t length = ::lgetxattr(host_path.c_str(), attribute_name, buffer.data(), buffer.size());
    if (length < 0 && errno == ENOENT && directory_fd >= 0) {
        // The directory's path (through /proc) may not lead anywhere here: the entry answers
        // for itself, or is really gone.
        return read_entry_opened(directory_fd, name);
    }
    return stored_from_value(length, length < 0 ? errno : 0, buffer);
}

}  // namespace

DosAttribute dos_attribute_from_host(const HostAttributeFacts& facts) {
    std::uint8_t bits = 0;
    if (facts.stored) {
        bits = static_cast<std::uint8_t>(*facts.stored &
                                         (DosAttribute::read_only | DosAttribute::hidden |
                                          DosAttribute::system | DosAttribute::archive));
    } else {
        // Nothing stored: what DOS would show for a file nobody has marked.
        if (!facts.is_directory) {
            bits |= DosAttribute::archive;
        }
        if (facts.dot_name) {
            bits |= DosAttribute::hidden;
        }
    }
    if (facts.is_directory) {
        bits |= DosAttribute::directory;
    }
    // A clear owner write bit is read-only too, whatever is stored, so that the host and DOS
    // agree on who may write the file.
    if (!facts.owner_writable) {
        bits |= DosAttribute::read_only;
    }
    return DosAttribute(bits);
}

StoredRead read_stored_attribute_of(int fd, const DriveRoot& root, std::string_view relative) {
    ObjectStat found = stat_descriptor(fd);
    if (!found.ok()) {
        return failed_read(found.error_number);
    }
    HostOpen opened;
    if (S_ISDIR(found.info.st_mode)) {
        opened.fd.reset(::openat(fd, ".", read_flags | O_DIRECTORY));
        opened.error_number = opened.ok() ? 0 : errno;
    } else if (S_ISREG(found.info.st_mode)) {
        // A file this user may not read keeps its user attributes from this user too.
        opened = root.open(relative, read_flags);
    } else {
        return {};  // no other kind keeps user attributes
    }
    return read_if_same(opened, found.info);
}

DosError change_refusal(bool owner_writable, const StoredRead& stored, DosFunction function) {
    if (stored.outcome == StoredAttribute::failed) {
        return dos_error_from_host({stored.error_number, function, true});
    }
    const bool stored_read_only =
        stored.outcome == StoredAttribute::present && (stored.mask & DosAttribute::read_only) != 0;
    return owner_writable && !stored_read_only ? DosError::none : DosError::access_denied;
}

long getxattrat_system_call() {
    return getxattrat_number;
}

bool StoredAttributeReader::uses_getxattrat() const {
    return getxattrat_number >= 0 && call_.load(std::memory_order_relaxed) == Call::getxattrat;
}

StoredRead StoredAttributeReader::read_at(int directory_fd, const std::string& directory,
                                          const char* name) const {
    if (directory_fd < 0 || !uses_getxattrat()) {
        return lgetxattr_entry(directory_fd, directory, name);
    }
    ValueBuffer buffer;
    thread_local bool expect_value = false;
    long length = getxattrat_entry(directory_fd, name, buffer, expect_value);
    const int error_number = length < 0 ? errno : 0;
    if (length >= 0 || !may_mean_no_such_call(error_number)) {
        return stored_from_value(static_cast<ssize_t>(length), error_number, buffer);
    }
    // The call may not be there: the old one answers. When it answers otherwise, the refusal
    // was the call's own, and the old one is used from now on. (Where both refuse alike, the
    // file system or the sandbox refuses either way, and the answer is that refusal.)
    const int refused = error_number;
    StoredRead read = lgetxattr_entry(directory_fd, directory, name);
    const bool same_refusal = refused == EOPNOTSUPP ? read.outcome == StoredAttribute::unsupported
                                                    : read.outcome == StoredAttribute::failed &&
                                                          read.error_number == refused;
    if (!same_refusal) {
        call_.store(Call::lgetxattr, std::memory_order_relaxed);
    }
    return read;
}

bool StoredAttributeReader::read_host_entry_facts(int directory_fd, const std::string& directory,
                                                  const char* name, HostEntryFacts& facts) const {
    struct stat info {};
    if (::fstatat(directory_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode)) {
        return false;
    }
    facts.is_directory = S_ISDIR(info.st_mode);
    facts.owner_writable = (info.st_mode & S_IWUSR) != 0;
    facts.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    facts.modified = info.st_mtime;
    // A value that cannot be read leaves the derived attribute for a search; a call that
    // changes the file reads it again and refuses.
    facts.stored = read_at(directory_fd, directory, name).value();
    return true;
}

bool StoredAttributeReader::read_host_entry_stored(int directory_fd, const std::string& directory,
                                                   const char* name,
                                                   std::optional<std::uint32_t>& stored) const {
    StoredRead read = read_at(directory_fd, directory, name);
    stored = read.value();
    return read.outcome != StoredAttribute::failed || read.error_number != ENOENT;
}

void StoredAttributeReader::read_entries_stored(int directory_fd, const std::string& directory,
                                                std::span<const char* const> names,
                                                std::span<std::optional<std::uint32_t>> stored,
                                                std::span<std::uint8_t> found) const {
    bool expect_value = false;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (directory_fd >= 0 && uses_getxattrat()) {
            ValueBuffer buffer;
            const long length = getxattrat_entry(directory_fd, names[k], buffer, expect_value);
            if (length >= 0) {
                stored[k] = stored_from_value(length, 0, buffer).value();
                found[k] = 1;
                continue;
            }
            if (errno == ENODATA) {
                stored[k] = std::nullopt;
                found[k] = 1;
                continue;
            }
        }
        found[k] = read_host_entry_stored(directory_fd, directory, names[k], stored[k]) ? 1 : 0;
    }
}

bool read_object_stored(int fd, const DriveRoot& root, std::string_view relative,
                        std::optional<std::uint32_t>& stored) {
    StoredRead read = read_stored_attribute_of(fd, root, relative);
    stored = read.value();
    return read.outcome != StoredAttribute::failed || read.error_number != ENOENT;
}

namespace {

// Rewrites the value of an open file with the mask that change() makes of the old one, in
// the value's own form, when that changes it. 0 or errno.
template <typename Change>
int rewrite_stored_fd(int fd, Change change) {
    ValueBuffer buffer{};
    ssize_t length = ::fgetxattr(fd, attribute_name, buffer.data(), buffer.size());
    if (length < 0) {
        // Nothing stored, no extended attributes, or a value bigger than any known form.
        return errno == ENODATA || errno == ENOTSUP || errno == ERANGE ? 0 : errno;
    }
    const std::string_view value(buffer.data(), static_cast<std::size_t>(length));
    std::optional<std::uint32_t> mask = parse_dosattrib(value);
    if (!mask || change(*mask) == *mask) {
        return 0;  // a form this layer cannot read is left as it is
    }
    std::optional<std::string> rewritten = dosattrib_with_mask(value, change(*mask));
    if (!rewritten) {
        return 0;
    }
    if (::fsetxattr(fd, attribute_name, rewritten->data(), rewritten->size(), XATTR_REPLACE) != 0) {
        return errno == ENODATA ? 0 : errno;  // removed meanwhile: nothing to keep up to date
    }
    return 0;
}

}  // namespace

int store_created_attribute(int fd, std::uint8_t dos_bits) {
    // The DOS bits of the old value are replaced; so is NORMAL (80h), which means "no other
    // bit"; the other Windows bits stay.
    constexpr std::uint32_t replaced = 0xBF;
    const std::uint32_t wanted =
        DosAttribute::archive |
        (dos_bits & (DosAttribute::read_only | DosAttribute::hidden | DosAttribute::system));
    ValueBuffer buffer{};
    ssize_t length = ::fgetxattr(fd, attribute_name, buffer.data(), buffer.size());
    if (length < 0 && errno == ENODATA) {
        // Archive is stored too, though the file reads as archive without it: a Samba client
        // (and a backup through the share that goes by the bit) sees no archive otherwise.
        std::string text = format_dosattrib(wanted);
        return ::fsetxattr(fd, attribute_name, text.data(), text.size(), 0) == 0 ? 0 : errno;
    }
    return rewrite_stored_fd(fd, [&](std::uint32_t old) { return (old & ~replaced) | wanted; });
}

int mark_archive(int fd) {
    // NORMAL (80h) means "no other bit" and goes when archive comes.
    constexpr std::uint32_t normal = 0x80;
    return rewrite_stored_fd(
        fd, [](std::uint32_t old) { return (old & ~normal) | DosAttribute::archive; });
}

void copy_stored_attribute(int from_fd, int to_fd) {
    ValueBuffer buffer{};
    ssize_t length = ::fgetxattr(from_fd, attribute_name, buffer.data(), buffer.size());
    if (length >= 0) {
        ::fsetxattr(to_fd, attribute_name, buffer.data(), static_cast<std::size_t>(length), 0);
    }
}

}  // namespace ondrel::platform
