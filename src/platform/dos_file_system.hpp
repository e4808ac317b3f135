// The DOS file and directory services (INT 21h handle calls, find first/next, delete, rename,
// directories, free space, attributes) carried out on host directories mapped as drives.
// Everything here speaks DOS: DOS paths (drive letter, backslashes, 8.3 names), DOS error
// codes, the DOS attribute byte. Drive C: is the directory the program was started in; the
// reserved device names (NUL, CON, AUX, PRN, LPT1-3, COM1-4) name character devices in every
// directory and are served through a DeviceBackend.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/dos_error.hpp"

namespace ondrel::platform {

class Environment;

// The DOS attribute byte of a directory entry.
class DosAttribute {
  public:
    static constexpr std::uint8_t read_only = 0x01;
    static constexpr std::uint8_t hidden = 0x02;
    static constexpr std::uint8_t system = 0x04;
    static constexpr std::uint8_t volume = 0x08;
    static constexpr std::uint8_t directory = 0x10;
    static constexpr std::uint8_t archive = 0x20;
    static constexpr std::uint8_t device = 0x40;

    constexpr DosAttribute() = default;
    constexpr explicit DosAttribute(std::uint8_t bits) : bits_(bits) {}
    constexpr std::uint8_t raw() const { return bits_; }
    constexpr bool has(std::uint8_t bit) const { return (bits_ & bit) != 0; }
    constexpr bool is_read_only() const { return has(read_only); }
    constexpr bool is_hidden() const { return has(hidden); }
    constexpr bool is_system() const { return has(system); }
    constexpr bool is_directory() const { return has(directory); }
    constexpr bool is_archive() const { return has(archive); }
    friend constexpr bool operator==(DosAttribute, DosAttribute) = default;

  private:
    std::uint8_t bits_ = 0;
};

enum class AccessMode : std::uint8_t { read_only = 0, write_only = 1, read_write = 2 };
enum class SeekOrigin : std::uint8_t { start = 0, current = 1, end = 2 };
using Handle = std::uint16_t;

// The IOCTL 4400h information word.
struct DeviceInfo {
    std::uint16_t word = 0;
    bool is_character_device() const { return (word & 0x80) != 0; }
    // For a character device: input is waiting.
    bool input_available() const { return (word & 0x40) != 0; }
};

// One entry found by find first/next, as DOS fills the DTA.
struct FindEntry {
    std::string name;  // "NAME.EXT", upper case, no dot when the extension is empty
    DosAttribute attribute;
    std::uint32_t size = 0;
    std::uint16_t time = 0;  // packed DOS time
    std::uint16_t date = 0;  // packed DOS date
};

// The state of one search. Each search keeps its own, so searches can interleave.
struct FindState {
    std::vector<FindEntry> matches;
    std::size_t next = 0;
};

// INT 21h 36h: the free space of a drive in DOS's three 16-bit figures.
struct DiskFree {
    std::uint16_t sectors_per_cluster = 0;
    std::uint16_t free_clusters = 0;
    std::uint16_t bytes_per_sector = 0;
    std::uint16_t total_clusters = 0;
};

// The DOS character devices reachable by their reserved names.
enum class DosDevice : std::uint8_t {
    con,
    aux,
    prn,
    nul,
    lpt1,
    lpt2,
    lpt3,
    com1,
    com2,
    com3,
    com4
};

// What the character devices do: the console through the BIOS teletype, the printer and serial
// ports through their bindings, NUL discarding everything.
class DeviceBackend {
  public:
    virtual ~DeviceBackend() = default;
    // Bytes taken; fewer than offered is a short write, as DOS reports it.
    virtual DosResult<std::uint16_t> device_write(DosDevice device,
                                                  std::span<const std::uint8_t> bytes) = 0;
    virtual DosResult<std::uint16_t> device_read(DosDevice device,
                                                 std::span<std::uint8_t> buffer) = 0;
    virtual bool device_input_available(DosDevice device) = 0;
};

// Drive letter ('A'..'Z') to the host directory it maps.
using DriveMap = std::map<char, std::string>;

class DosFileSystem {
  public:
    // Drive C: is start_directory; ONDREL_DRIVE_<letter> settings map further drives.
    static DriveMap drives_from_settings(const Environment& environment,
                                         const std::string& start_directory);

    DosFileSystem(const DriveMap& drives, DeviceBackend& devices);
    ~DosFileSystem();
    DosFileSystem(const DosFileSystem&) = delete;
    DosFileSystem& operator=(const DosFileSystem&) = delete;

    // Handle calls (3Ch-42h, 4400h, 4401h).
    DosResult<Handle> open(const std::string& path, AccessMode mode);
    DosResult<Handle> create(const std::string& path, DosAttribute attribute);
    DosResult<std::uint16_t> read(Handle handle, std::span<std::uint8_t> buffer);
    // One host write per call; a short write is answered as DOS does (fewer bytes, no error).
    DosResult<std::uint16_t> write(Handle handle, std::span<const std::uint8_t> bytes);
    DosResult<std::uint32_t> seek(Handle handle, std::int32_t offset, SeekOrigin origin);
    // A write of zero bytes: the file ends at the current position.
    DosStatus truncate(Handle handle);
    DosStatus close(Handle handle);
    DosResult<DeviceInfo> device_info(Handle handle);
    DosStatus set_raw_mode(Handle handle);

    // Directory services (4Eh/4Fh, 41h, 56h, 3Bh, 47h, 19h, 36h, 43h).
    DosResult<FindEntry> find_first(const std::string& pattern, std::uint8_t attribute_mask,
                                    FindState& state);
    // find_first for a listing of names: each match has its name and attribute, but neither
    // its read-only bit, size nor time (they are zero), so that the host is asked only for
    // what a listing shows. find_next goes on with it as with any search.
    DosResult<FindEntry> find_first_names(const std::string& pattern, std::uint8_t attribute_mask,
                                          FindState& state);
    DosResult<FindEntry> find_next(FindState& state);
    DosStatus remove(const std::string& path);
    DosStatus rename(const std::string& old_path, const std::string& new_path);
    DosStatus change_directory(const std::string& path);
    // drive: 0 the current drive, 1 A:, 2 B:, ... The path has no drive and no leading "\".
    DosResult<std::string> current_directory(std::uint8_t drive) const;
    // 0 A:, 1 B:, 2 C:, ...
    std::uint8_t current_drive() const;
    DosResult<DiskFree> free_space(std::uint8_t drive) const;
    DosResult<DosAttribute> get_attribute(const std::string& path);

    // The host directory of the current directory of the current drive (where a child starts).
    std::string current_host_directory() const;

    // The run has ended normally: cached directory listings are left for the process's end
    // to take back instead of being freed one by one. Files and searches are unaffected.
    void leave_caches_for_exit();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ondrel::platform
