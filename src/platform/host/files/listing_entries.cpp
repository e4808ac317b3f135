// A directory's entries, packed.
#include "platform/host/files/listing_entries.hpp"

#include <algorithm>
#include <cstring>

#include "platform/short_copy.hpp"

namespace ondrel::platform {

void ListingEntries::trim() {
    // Slack of up to the record count plus 16 is kept: 100 records may hold room for 216, and
    // shrinking is asked for from 217 on.
    if (records_.capacity() > 2 * records_.size() + 16) {
        records_.shrink_to_fit();
    }
}

std::uint32_t ListingEntries::place_host_name(std::string_view host_name) {
    // A host name is at most a few hundred bytes (NAME_MAX), far less than a block.
    const std::size_t length = std::min(host_name.size(), block_size - 1);
    // A name and its zero byte never span two blocks; when they do not fit, the rest of the block
    // is left unused. Each block is its own allocation, so text already placed does not move when
    // blocks_ grows.
    if (block_used_ + length + 1 > block_size) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_size));
        block_used_ = 0;
    }
    char* at = blocks_.back().get() + block_used_;
    std::memcpy(at, host_name.data(), length);
    at[length] = '\0';
    // Block number in the high 16 bits, offset in the low 16: offset 0x120 in the third block
    // gives 0x20120. An offset must therefore stay below 0x10000.
    const auto place = static_cast<std::uint32_t>(((blocks_.size() - 1) << 16) | block_used_);
    block_used_ += length + 1;
    return place;
}

std::uint8_t ListingEntries::name_flags(std::string_view host_name, bool is_directory,
                                        bool is_link) {
    return static_cast<std::uint8_t>(
        (is_directory ? directory_bit : 0) | (is_link ? link_bit : 0) |
        (!host_name.empty() && host_name.front() == '.' ? dot_bit : 0));
}

const char* ListingEntries::host_name_text(std::uint32_t i) const {
    const std::uint32_t place = records_[i].host;
    return blocks_[place >> 16].get() + (place & 0xFFFFU);
}

std::uint32_t ListingEntries::add(std::string_view host_name, bool is_directory, bool is_link) {
    Record record;
    record.host = place_host_name(host_name);
    // Cut at the same limit as in place_host_name, so the length agrees with the text stored.
    record.host_length = static_cast<std::uint16_t>(std::min(host_name.size(), block_size - 1));
    record.flags = name_flags(host_name, is_directory, is_link);
    records_.push_back(record);
    return static_cast<std::uint32_t>(records_.size() - 1);
}

std::uint32_t ListingEntries::add(const DirectoryEntry& entry) {
    const std::uint32_t i = add(entry.host_name, entry.is_directory, entry.is_link);
    set_dos_name(i, entry.dos_name);
    return i;
}

// The entry keeps its number but gets a fresh record, so facts kept for the old one are dropped,
// and those in the new entry are not taken over. The new host name is placed anew; the old text
// stays in its block, and pointers to it still read the old name.
void ListingEntries::replace(std::uint32_t i, const DirectoryEntry& entry) {
    Record& record = records_[i];
    record = Record{};
    record.host = place_host_name(entry.host_name);
    record.host_length =
        static_cast<std::uint16_t>(std::min(entry.host_name.size(), block_size - 1));
    record.flags = name_flags(entry.host_name, entry.is_directory, entry.is_link);
    set_dos_name(i, entry.dos_name);
}

// The record is emptied, not erased, so the numbers of the entries after it do not shift. Its host
// name also stays readable, which a run of deletes holding such numbers relies on.
void ListingEntries::clear(std::uint32_t i) {
    records_[i].set_dos_length(0);
    records_[i].flags &= name_bits;
}

void ListingEntries::set_dos_name(std::uint32_t i, std::string_view name) {
    Record& record = records_[i];
    // A name longer than the room is cut; the copy then reads the length back from the record, so
    // the length has to be set first.
    record.set_dos_length(std::min(name.size(), dos_name_room));
    copy_short(record.dos_name.data(), name.data(), record.dos_length());
}

void ListingEntries::keep_basis(std::uint32_t i, std::string_view base,
                                std::string_view extension) {
    Record& record = records_[i];
    // The basis borrows the bytes of the DOS name, so the name's length is set to 0 to make it
    // read as empty. A later set_dos_name writes over the basis.
    record.set_dos_length(0);
    const std::size_t base_length = std::min<std::size_t>(base.size(), 8);
    const std::size_t extension_length = std::min<std::size_t>(extension.size(), 3);
    copy_short(record.dos_name.data(), base.data(), base_length);
    copy_short(record.dos_name.data() + 8, extension.data(), extension_length);
    // Both lengths share one byte, the base's in the low four bits: a base of 8 and an extension
    // of 3 give 0x38.
    record.dos_name[11] = static_cast<char>(base_length | (extension_length << 4));
}

ListingEntries::KeptBasis ListingEntries::kept_basis(std::uint32_t i) const {
    const Record& record = records_[i];
    const auto lengths = static_cast<std::uint8_t>(record.dos_name[11]);
    // The parts point into the record itself, so they hold only until the record is changed or
    // records_ moves its storage.
    return {{record.dos_name.data(), lengths & 0x0FU},
            {record.dos_name.data() + 8, static_cast<std::size_t>(lengths >> 4)}};
}

void ListingEntries::set_facts(std::uint32_t i, const HostEntryFacts& facts, EntryDetail detail) {
    Record& record = records_[i];
    // Flags of earlier facts are rebuilt, not added to, so brief facts set after full ones also
    // hide the old size and time.
    record.flags = static_cast<std::uint8_t>(
        (record.flags & name_bits) | facts_bit | (facts.stored ? stored_bit : 0) |
        (facts.owner_writable ? writable_bit : 0) | (facts.is_directory ? facts_directory_bit : 0) |
        (detail == EntryDetail::full ? full_facts_bit : 0));
    // A missing attribute is kept as 0 too; stored_bit is what tells it from a stored 0.
    record.set_stored(facts.stored.value_or(0));
    if (detail == EntryDetail::full) {
        // sizes_ grows only when full facts arrive, so a listing with brief facts alone spends
        // nothing on it.
        if (sizes_.size() < records_.size()) {
            sizes_.resize(records_.size());
        }
        sizes_[i] = {facts.size, facts.modified};
    }
}

bool ListingEntries::facts_of(std::uint32_t i, HostEntryFacts& facts) const {
    const Record& record = records_[i];
    if ((record.flags & facts_bit) == 0) {
        return false;
    }
    facts = HostEntryFacts{};
    facts.is_directory = (record.flags & facts_directory_bit) != 0;
    facts.owner_writable = (record.flags & writable_bit) != 0;
    if ((record.flags & stored_bit) != 0) {
        facts.stored = record.stored();
    }
    // This bit must be tested before sizes_ is indexed, as sizes_ may be shorter than records_.
    // Without it, size and time keep their defaults.
    if ((record.flags & full_facts_bit) != 0) {
        facts.size = sizes_[i].size;
        facts.modified = sizes_[i].modified;
    }
    return true;
}

// The names are copied out, so the result stays valid after the listing changes; facts are left
// unset when none were kept.
DirectoryEntry ListingEntries::entry(std::uint32_t i) const {
    DirectoryEntry entry;
    entry.host_name = std::string(host_name(i));
    entry.dos_name = std::string(dos_name(i));
    entry.is_directory = is_directory(i);
    entry.is_link = is_link(i);
    HostEntryFacts facts;
    if (facts_of(i, facts)) {
        entry.facts = facts;
    }
    return entry;
}

}  // namespace ondrel::platform
