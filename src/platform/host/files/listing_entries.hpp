// The entries of one directory as its listing keeps them, packed: the host names in blocks
// that never move (other threads read them while more are added), and per entry its DOS name
// in place, its kind and what the host said about it when the directory was read. A directory
// of a hundred thousand entries so takes a few megabytes, not tens of them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/host/files/directory_scan.hpp"

namespace ondrel::platform {

class ListingEntries {
  public:
    static constexpr std::size_t dos_name_room = 12;  // "NAME.EXT"

    void reserve(std::size_t entries) { records_.reserve(entries); }
    std::size_t size() const { return records_.size(); }
    // Gives back the room a guess at the number of entries made far too large.
    void trim();

    // Adds an entry with no DOS name yet and returns its number.
    std::uint32_t add(std::string_view host_name, bool is_directory, bool is_link);
    // Adds or replaces an entry with its DOS name (no facts: they hold for one read only).
    std::uint32_t add(const DirectoryEntry& entry);
    void replace(std::uint32_t i, const DirectoryEntry& entry);
    // The entry is gone: it keeps no DOS name (its host name stays until the table is rebuilt).
    void clear(std::uint32_t i);

    // Ended by a zero byte, at a place that stays for the life of the table.
    const char* host_name_text(std::uint32_t i) const;
    std::string_view host_name(std::uint32_t i) const {
        return {host_name_text(i), records_[i].host_length};
    }
    std::string_view dos_name(std::uint32_t i) const {
        return {records_[i].dos_name.data(), records_[i].dos_length()};
    }
    // A DOS name has at most dos_name_room bytes; an empty one means none.
    void set_dos_name(std::uint32_t i, std::string_view name);
    // While an entry has no DOS name, the room of one keeps the alias basis it is to get one
    // from (a base of at most eight characters, an extension of at most three), so that a
    // naming need not keep it apart for a million entries; a DOS name set takes the room back.
    void keep_basis(std::uint32_t i, std::string_view base, std::string_view extension);
    struct KeptBasis {
        std::string_view base;
        std::string_view extension;
    };
    KeptBasis kept_basis(std::uint32_t i) const;
    bool is_directory(std::uint32_t i) const { return (records_[i].flags & directory_bit) != 0; }
    bool is_link(std::uint32_t i) const { return (records_[i].flags & link_bit) != 0; }
    // The host name begins with a dot (known without reading the name).
    bool dot_name(std::uint32_t i) const { return (records_[i].flags & dot_bit) != 0; }

    // What the host said when the directory was read, as far as detail asked.
    void set_facts(std::uint32_t i, const HostEntryFacts& facts, EntryDetail detail);
    // The stored attribute read with the directory (EntryDetail::stored_attribute): the
    // kind is the listing's own and the owner write bit is not asked.
    void set_stored(std::uint32_t i, std::optional<std::uint32_t> stored) {
        Record& record = records_[i];
        record.flags = static_cast<std::uint8_t>(
            (record.flags & name_bits) | facts_bit | (stored ? stored_bit : 0) | writable_bit |
            ((record.flags & directory_bit) != 0 ? facts_directory_bit : 0));
        record.set_stored(stored.value_or(0));
    }
    bool facts_of(std::uint32_t i, HostEntryFacts& facts) const;

    // The entry as the rest of the file services take it.
    DirectoryEntry entry(std::uint32_t i) const;

    // Passes that take entries out of order (by DOS name, by host name) ask for the ones a
    // few steps ahead, so that each is in the cache by the time it is used.
    static constexpr std::size_t look_ahead = 16;
    void prefetch(std::uint32_t i) const {
        if (i < records_.size()) {
            __builtin_prefetch(&records_[i]);
        }
    }
    void prefetch_host_name(std::uint32_t i) const {
        if (i < records_.size()) {
            __builtin_prefetch(host_name_text(i));
        }
    }

  private:
    static constexpr std::uint8_t directory_bit = 0x01;
    static constexpr std::uint8_t link_bit = 0x02;
    static constexpr std::uint8_t facts_bit = 0x04;
    static constexpr std::uint8_t stored_bit = 0x08;
    static constexpr std::uint8_t writable_bit = 0x10;
    static constexpr std::uint8_t facts_directory_bit = 0x20;
    static constexpr std::uint8_t full_facts_bit = 0x40;
    static constexpr std::uint8_t dot_bit = 0x80;
    static constexpr std::uint8_t name_bits = directory_bit | link_bit | dot_bit;
    static constexpr std::size_t block_size = std::size_t{1} << 16;

    // Twenty bytes. Of a stored attribute only the bits an attribute is made of are kept
    // (read-only, hidden, system, archive: dos_attributes.cpp drops the others), four bits
    // beside the DOS name's length.
    struct Record {
        std::array<char, dos_name_room> dos_name{};
        std::uint8_t length_and_stored = 0;  // the DOS name's length, then the stored bits
        std::uint8_t flags = 0;
        std::uint16_t host_length = 0;
        std::uint32_t host = 0;  // block << 16 | offset in the block

        std::uint8_t dos_length() const { return length_and_stored & 0x0FU; }
        void set_dos_length(std::size_t length) {
            length_and_stored = static_cast<std::uint8_t>((length_and_stored & 0xF0U) | length);
        }
        // Read-only, hidden and system are bits 0-2 of an attribute, archive bit 5.
        std::uint32_t stored() const {
            const unsigned bits = length_and_stored >> 4;
            return (bits & 0x07U) | ((bits & 0x08U) << 2);
        }
        void set_stored(std::uint32_t value) {
            const unsigned bits = (value & 0x07U) | ((value >> 2) & 0x08U);
            length_and_stored =
                static_cast<std::uint8_t>((length_and_stored & 0x0FU) | (bits << 4));
        }
    };
    static_assert(sizeof(Record) == 20);
    // The size and time of the entries read with every fact, by entry (sized when needed).
    struct SizeAndTime {
        std::uint64_t size = 0;
        std::int64_t modified = 0;
    };

    static std::uint8_t name_flags(std::string_view host_name, bool is_directory, bool is_link);
    std::uint32_t place_host_name(std::string_view host_name);

    std::vector<Record> records_;
    std::vector<SizeAndTime> sizes_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t block_used_ = block_size;
};

}  // namespace ondrel::platform
