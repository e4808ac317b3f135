// The find entries of host entries, and the host's facts they are built from.
#include "platform/host/files/entry_facts.hpp"

#include <utility>

#include "platform/host/host_calls.hpp"

namespace ondrel::platform {

namespace {

// Works in local time and clamps to the range DOS can hold. Fields are packed by shifts: 14:35:47
// becomes (14 << 11) | (35 << 5) | 23 = 0x7477, and 2024-03-09 becomes (44 << 9) | (3 << 5) | 9 =
// 0x5869.
void pack_dos_time_uncached(std::time_t host_time, std::uint16_t& time, std::uint16_t& date) {
    std::tm local{};
    // A time that localtime_r cannot convert gets year 0 and so takes the 1980 branch below,
    // leaving the unfilled fields of local unread.
    const int year = ::localtime_r(&host_time, &local) == nullptr ? 0 : local.tm_year + 1900;
    if (year < 1980) {
        time = 0;
        // Month and day count from 1, so the earliest date is 33, not 0.
        date = (1 << 5) | 1;
        return;
    }
    // The year has seven bits: 2107 - 1980 = 127 is the last that fits.
    if (year > 2107) {
        time = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        date = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    // Left at 60, the halved value would be 30, which reads back as second 60.
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second
    time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (second / 2));
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) |
                                      local.tm_mday);
}

}  // namespace

// Files of one directory often share their stamp; the last one converted is kept.
void pack_dos_time(std::time_t host_time, std::uint16_t& time, std::uint16_t& date) {
    // Kept per thread, as a large directory's entries are described on several threads at once;
    // this needs no lock.
    thread_local std::time_t last_time = -1;
    thread_local std::uint16_t last_packed_time = 0;
    thread_local std::uint16_t last_packed_date = 0;
    if (host_time != last_time) {
        pack_dos_time_uncached(host_time, last_packed_time, last_packed_date);
        last_time = host_time;
    }
    time = last_packed_time;
    date = last_packed_date;
}

FindEntry find_entry_from_facts(const HostEntryFacts& host, std::string_view host_name,
                                std::string dos_name, EntryDetail detail) {
    // The emptiness test must come first: front() of an empty view is undefined.
    return find_entry_from_facts(host, !host_name.empty() && host_name.front() == '.',
                                 std::move(dos_name), detail);
}

FindEntry find_entry_from_facts(const HostEntryFacts& host, bool dot_name, std::string dos_name,
                                EntryDetail detail) {
    // Built without a name, so that the caller's string can be moved in afterwards.
    const dos::FoundEntry found = found_entry_from_facts(host, dot_name, {}, detail);
    FindEntry entry = found.entry();
    entry.name = std::move(dos_name);
    return entry;
}

dos::FoundEntry found_entry_from_facts(const HostEntryFacts& host, bool dot_name,
                                  std::string_view dos_name, EntryDetail detail) {
    HostAttributeFacts facts;
    facts.is_directory = host.is_directory;
    facts.owner_writable = host.owner_writable;
    facts.dot_name = dot_name;
    facts.stored = host.stored;
    DosAttribute attribute = dos_attribute_from_host(facts);
    // Clearing read-only gives the same answer whether the facts were read for this detail or came
    // from a fuller read that also knew owner_writable.
    if (detail == EntryDetail::stored_attribute) {
        attribute =
            DosAttribute(static_cast<std::uint8_t>(attribute.raw() & ~DosAttribute::read_only));
        return dos::FoundEntry(dos_name, attribute, 0, 0, 0);
    }
    // DOS sizes are 32 bits; bigger host files show the largest size DOS can hold.
    const std::uint32_t size = facts.is_directory          ? 0
                               : host.size > 0xFFFFFFFFULL ? 0xFFFFFFFFU
                                                           : static_cast<std::uint32_t>(host.size);
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    pack_dos_time(static_cast<std::time_t>(host.modified), time, date);
    return dos::FoundEntry(dos_name, attribute, size, time, date);
}

HostEntryFacts facts_from_stat(const struct stat& info) {
    HostEntryFacts facts;
    facts.is_directory = S_ISDIR(info.st_mode);
    facts.owner_writable = (info.st_mode & S_IWUSR) != 0;
    // st_size is signed; a negative one would turn into a huge unsigned size.
    facts.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    facts.modified = info.st_mtime;
    return facts;
}

bool read_object_facts(int fd, const DriveRoot& root, std::string_view relative,
                       HostEntryFacts& facts) {
    ObjectStat found = stat_descriptor(fd);
    if (!found.ok()) {
        return false;
    }
    // This replaces the whole struct, so the stored attribute has to be read after it. If that
    // read fails, facts is already overwritten.
    facts = facts_from_stat(found.info);
    // The stored attribute of the object itself, through its descriptor.
    return read_object_stored(fd, root, relative, facts.stored);
}

bool read_entry_facts(const StoredAttributeReader& reader, int directory_fd,
                      const std::string& directory, const std::string& name, EntryDetail detail,
                      HostEntryFacts& facts) {
    // Only facts.stored is passed on to be filled; describe_entry then sets is_directory from the
    // listing.
    if (detail == EntryDetail::stored_attribute) {
        return reader.read_host_entry_stored(directory_fd, directory, name.c_str(), facts.stored);
    }
    return reader.read_host_entry_facts(directory_fd, directory, name.c_str(), facts);
}

}  // namespace ondrel::platform
