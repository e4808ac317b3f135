// user.DOSATTRIB in every form it is found in, and the attribute byte derived from the host.
#include "platform/host/dos_attributes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/host/dos_directory.hpp"

namespace ondrel::platform {

namespace {

constexpr const char* attribute_name = "user.DOSATTRIB";

std::uint32_t little_endian_u32(std::string_view bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[offset + i]))
                 << (8 * i);
    }
    return value;
}

std::uint16_t little_endian_u16(std::string_view bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset]) |
                                      (static_cast<std::uint8_t>(bytes[offset + 1]) << 8));
}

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

// Cleared once the kernel turns out not to have the call.
std::atomic<bool> have_getxattrat{getxattrat_number >= 0};

StoredAttribute stored_from_value(ssize_t length, const std::array<char, 256>& buffer,
                                  std::uint32_t& mask) {
    if (length < 0) {
        if (errno == ENOTSUP || errno == ENOSYS) {
            return StoredAttribute::unsupported;
        }
        // ENODATA: nothing stored. ERANGE: a value too big for any form we read. Other
        // failures: the derived values stand.
        return StoredAttribute::absent;
    }
    std::optional<std::uint32_t> parsed =
        parse_dosattrib(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
    if (!parsed) {
        return StoredAttribute::absent;
    }
    mask = *parsed;
    return StoredAttribute::present;
}

}  // namespace

std::optional<std::uint32_t> parse_dosattrib(std::string_view value) {
    if (value.size() >= 3 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) {
        // The hex text up to its NUL or the end; a Samba level 1-3 blob opens with the same
        // text, which already equals its attribute.
        std::uint32_t mask = 0;
        std::size_t i = 2;
        for (; i < value.size() && value[i] != '\0'; ++i) {
            char c = value[i];
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0 || i >= 10) {
                return std::nullopt;
            }
            mask = (mask << 4) | static_cast<std::uint32_t>(digit);
        }
        if (i == 2) {
            return std::nullopt;
        }
        return mask;
    }
    if (value.size() >= 16 && value[0] == '\0') {
        // Samba's binary blob with an empty hex text (levels 4 and 5, and level 3 written
        // without text): version at offset 2, valid flags at 8, the attribute at 12.
        std::uint16_t version = little_endian_u16(value, 2);
        std::uint32_t valid = little_endian_u32(value, 8);
        if (version >= 3 && version <= 5 && (valid & 0x01) != 0) {
            return little_endian_u32(value, 12);
        }
    }
    return std::nullopt;
}

std::string format_dosattrib(std::uint32_t mask) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%x", static_cast<unsigned>(mask));
    return text.data();
}

DosAttribute dos_attribute_from_host(const HostAttributeFacts& facts) {
    std::uint8_t bits = 0;
    if (facts.stored) {
        bits = static_cast<std::uint8_t>(
            *facts.stored & (DosAttribute::hidden | DosAttribute::system | DosAttribute::archive));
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
    // The owner write bit is the read-only flag, whatever the stored value says, so that the
    // host and DOS agree on who may write the file.
    if (!facts.owner_writable) {
        bits |= DosAttribute::read_only;
    }
    return DosAttribute(bits);
}

StoredAttribute read_stored_attribute(const std::string& host_path, std::uint32_t& mask) {
    std::array<char, 256> buffer{};
    ssize_t length = ::getxattr(host_path.c_str(), attribute_name, buffer.data(), buffer.size());
    return stored_from_value(length, buffer, mask);
}

StoredAttribute read_stored_attribute_at(int directory_fd, const std::string& directory,
                                         const char* name, std::uint32_t& mask) {
    std::array<char, 256> buffer{};
    if (directory_fd >= 0 && have_getxattrat.load(std::memory_order_relaxed)) {
        // Most host files carry no stored attribute: they are asked with no room for a value,
        // which spares the kernel a buffer per call, and only one that has a value is asked
        // again. After a value the next entry is asked with room at once, so a directory
        // whose files all carry one (a Samba share) still takes one call per entry.
        thread_local bool expect_value = false;
        auto ask = [&](std::uint32_t room) {
            XattrArguments arguments;
            arguments.value = reinterpret_cast<std::uintptr_t>(buffer.data());
            arguments.size = room;
            return ::syscall(getxattrat_number, directory_fd, name, AT_SYMLINK_NOFOLLOW,
                             attribute_name, &arguments, sizeof arguments);
        };
        const bool with_room = expect_value;
        long length = ask(with_room ? static_cast<std::uint32_t>(buffer.size()) : 0);
        if (length > 0 && !with_room) {
            length = ask(static_cast<std::uint32_t>(buffer.size()));
        }
        if (length >= 0 || errno != ENOSYS) {
            expect_value = length > 0 || (length < 0 && errno == ERANGE);
            return stored_from_value(static_cast<ssize_t>(length), buffer, mask);
        }
        have_getxattrat.store(false, std::memory_order_relaxed);
    }
    std::string host_path = join_host_path(directory, name);
    ssize_t length = ::lgetxattr(host_path.c_str(), attribute_name, buffer.data(), buffer.size());
    return stored_from_value(length, buffer, mask);
}

bool read_host_entry_facts(int directory_fd, const std::string& directory, const char* name,
                           HostEntryFacts& facts) {
    struct stat info {};
    if (::fstatat(directory_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode)) {
        return false;
    }
    facts.is_directory = S_ISDIR(info.st_mode);
    facts.owner_writable = (info.st_mode & S_IWUSR) != 0;
    facts.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    facts.modified = info.st_mtime;
    std::uint32_t stored = 0;
    facts.stored.reset();
    if (read_stored_attribute_at(directory_fd, directory, name, stored) ==
        StoredAttribute::present) {
        facts.stored = stored;
    }
    return true;
}

namespace {

// What a read of the stored attribute says of the entry: whether it is there (only a read
// that found no entry says it is gone), and the stored value when it has one. The read
// leaves errno alone when it found a value of no known form, so errno is cleared first.
template <typename Read>
bool stored_of_entry(Read read, std::optional<std::uint32_t>& stored) {
    std::uint32_t mask = 0;
    stored.reset();
    errno = 0;
    switch (read(mask)) {
        case StoredAttribute::present:
            stored = mask;
            return true;
        case StoredAttribute::absent:
            return errno != ENOENT;
        case StoredAttribute::unsupported:
            return true;
    }
    return true;
}

}  // namespace

bool read_host_entry_stored(int directory_fd, const std::string& directory, const char* name,
                            std::optional<std::uint32_t>& stored) {
    return stored_of_entry(
        [&](std::uint32_t& mask) {
            return read_stored_attribute_at(directory_fd, directory, name, mask);
        },
        stored);
}

bool read_host_path_stored(const std::string& host_path, std::optional<std::uint32_t>& stored) {
    return stored_of_entry(
        [&](std::uint32_t& mask) { return read_stored_attribute(host_path, mask); }, stored);
}

bool write_stored_attribute(const std::string& host_path, std::uint32_t mask) {
    std::string text = format_dosattrib(mask);
    return ::setxattr(host_path.c_str(), attribute_name, text.data(), text.size(), 0) == 0;
}

}  // namespace ondrel::platform
