// The DOS file and directory services (INT 21h handle calls, find first/next, delete, rename,
// directories, free space, attributes) on the drives of the machine. Everything here speaks
// DOS: DOS paths (drive letter, backslashes, 8.3 names), DOS error codes, the DOS attribute
// byte. The reserved device names (NUL, CON, AUX, PRN, LPT1-3, COM1-4) name character devices
// in every directory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos/function_ref.hpp"
#include "platform/dos_error.hpp"
#include "platform/dos_types.hpp"

namespace ondrel::platform {

class DosFileSystem {
  public:
    DosFileSystem() = default;
    virtual ~DosFileSystem() = default;
    DosFileSystem(const DosFileSystem&) = delete;
    DosFileSystem& operator=(const DosFileSystem&) = delete;

    // Handle calls (3Ch-42h, 4400h, 4401h).
    virtual DosResult<Handle> open(const std::string& path, AccessMode mode) = 0;
    virtual DosResult<Handle> create(const std::string& path, DosAttribute attribute) = 0;
    virtual DosResult<std::uint16_t> read(Handle handle, std::span<std::uint8_t> buffer) = 0;
    // One write per call; a short write is answered as DOS does (fewer bytes, no error).
    virtual DosResult<std::uint16_t> write(Handle handle, std::span<const std::uint8_t> bytes) = 0;
    virtual DosResult<std::uint32_t> seek(Handle handle, std::int32_t offset,
                                          SeekOrigin origin) = 0;
    // A write of zero bytes: the file ends at the current position.
    virtual DosStatus truncate(Handle handle) = 0;
    virtual DosStatus close(Handle handle) = 0;
    virtual DosResult<DeviceInfo> device_info(Handle handle) = 0;
    virtual DosStatus set_raw_mode(Handle handle) = 0;

    // Directory services (4Eh/4Fh, 41h, 56h, 3Bh, 47h, 19h, 36h, 43h).
    virtual DosResult<FindEntry> find_first(const std::string& pattern, std::uint8_t attribute_mask,
                                            FindState& state) = 0;
    virtual DosResult<FindEntry> find_next(FindState& state) = 0;
    // A listing of names: each(name, is_directory) for every entry find first would find, in
    // the order find first/next hands them out, so that only what a listing shows is looked up
    // (no read-only bit, size or time). Nothing found answers as find first does.
    virtual DosStatus list_names(const std::string& pattern, std::uint8_t attribute_mask,
                                 dos::FunctionRef<void(std::string_view, bool)> each) = 0;
    virtual DosStatus remove(const std::string& path) = 0;
    // Delete by pattern (as DOS's FCB delete takes a wildcard): the plain files the pattern
    // matches, neither hidden, system nor directories, in the order a search returns them,
    // each checked at the moment of its delete as remove checks it. An entry gone meanwhile is
    // passed over; the first refusal ends the deletion with its code, the files before it
    // gone. A pattern that matches no plain file answers as find first does.
    virtual DosStatus remove_matching(const std::string& pattern) = 0;
    virtual DosStatus rename(const std::string& old_path, const std::string& new_path) = 0;
    virtual DosStatus change_directory(const std::string& path) = 0;
    // drive: 0 the current drive, 1 A:, 2 B:, ... The path has no drive and no leading "\".
    virtual DosResult<std::string> current_directory(std::uint8_t drive) const = 0;
    // 0 A:, 1 B:, 2 C:, ...
    virtual std::uint8_t current_drive() const = 0;
    virtual DosResult<DiskFree> free_space(std::uint8_t drive) const = 0;
    virtual DosResult<DosAttribute> get_attribute(const std::string& path) = 0;
};

}  // namespace ondrel::platform
