// The values the DOS file and directory services speak in: the attribute byte, access modes,
// handles, the IOCTL information word, the entries of a search, the free-space figures and
// the character devices behind the reserved names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ondrel::platform {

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
    // The console's output device (CON), which writes through the BIOS teletype.
    bool is_console_output() const { return is_character_device() && (word & 0x02) != 0; }
};

// One entry found by find first/next, as DOS fills the DTA.
struct FindEntry {
    std::string name;  // "NAME.EXT", upper case, no dot when the extension is empty
    DosAttribute attribute;
    std::uint32_t size = 0;
    std::uint16_t time = 0;  // packed DOS time
    std::uint16_t date = 0;  // packed DOS date
};

namespace dos {
class FindMatches;
}

// The state of one search. Each search keeps its own, so searches can interleave; what it
// holds is the kernel's (platform/dos/find_matches.hpp).
class FindState {
  public:
    FindState();
    ~FindState();
    FindState(FindState&& other) noexcept;
    FindState& operator=(FindState&& other) noexcept;

  private:
    friend class dos::FindMatches;
    std::unique_ptr<dos::FindMatches> matches_;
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

}  // namespace ondrel::platform
