// An entry of a search as the kernel keeps it until it is handed out, and as a drive reports
// it: the name's bytes in place (a DOS name is at most "NAME.EXT", twelve bytes), so a search
// of a huge directory holds a fraction of the memory its entries would.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_types.hpp"
#include "platform/short_copy.hpp"

namespace ondrel::platform::dos {

class FoundEntry {
  public:
    static constexpr std::size_t name_room = 12;

    FoundEntry() = default;
    explicit FoundEntry(const FindEntry& entry)
        : FoundEntry(entry.name, entry.attribute, entry.size, entry.time, entry.date) {}
    FoundEntry(std::string_view name, DosAttribute attribute, std::uint32_t size = 0,
               std::uint16_t time = 0, std::uint16_t date = 0)
        : name_length_(static_cast<std::uint8_t>(std::min(name.size(), name_room))),
          attribute_(attribute),
          time_(time),
          date_(date),
          size_(size) {
        copy_short(name_.data(), name.data(), name_length_);
    }
    FindEntry entry() const {
        return FindEntry{std::string(name()), attribute_, size_, time_, date_};
    }
    std::string_view name() const { return {name_.data(), name_length_}; }
    DosAttribute attribute() const { return attribute_; }
    void set_attribute(DosAttribute attribute) { attribute_ = attribute; }
    std::uint32_t size() const { return size_; }
    std::uint16_t time() const { return time_; }
    std::uint16_t date() const { return date_; }

  private:
    std::array<char, name_room> name_{};
    std::uint8_t name_length_ = 0;
    DosAttribute attribute_;
    std::uint16_t time_ = 0;
    std::uint16_t date_ = 0;
    std::uint32_t size_ = 0;
};

}  // namespace ondrel::platform::dos
