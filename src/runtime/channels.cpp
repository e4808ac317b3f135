// The text file channels: opening in the fixed order of its steps, line reading through the
// read buffer, unbuffered writing, length and close. What each kind of channel does is in the
// kind table (channel_kind_table.cpp, over the operations in channel_kinds.cpp).
#include "runtime/channels.hpp"

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/control_codes.hpp"
#include "platform/machine.hpp"
#include "platform/wildcard.hpp"
#include "runtime/channel_kinds.hpp"
#include "runtime/error_table.hpp"
#include "runtime/machine_parts.hpp"

namespace ondrel::runtime {

using platform::DosError;
using platform::control_code::cr;
using platform::control_code::ctrl_z;
using platform::control_code::lf;

namespace {

constexpr std::size_t max_name_length = 255;

platform::DosFileSystem& dos(Channels& channels) {
    return *machine_parts(channels).dos;
}

ChannelRecord* find_channel(const Channels& channels, ChannelNumber number) {
    for (ChannelRecord* record = channels.first(); record != nullptr; record = record->next.get()) {
        if (record->number == number)
            return record;
    }
    return nullptr;
}

ChannelRecord& open_record(Channels& channels, ChannelNumber number, const CallSite& where) {
    ChannelRecord* record = find_channel(channels, number);
    if (record == nullptr)
        raise_error(RuntimeError::bad_file_number, where);
    return *record;
}

// Takes the record of the number out of the list; null when the number is not open.
std::unique_ptr<ChannelRecord> unlink_channel(Channels& channels, ChannelNumber number) {
    for (std::unique_ptr<ChannelRecord>* link = &channels.head(); *link; link = &(*link)->next) {
        if ((*link)->number == number) {
            std::unique_ptr<ChannelRecord> record = std::move(*link);
            *link = std::move(record->next);
            return record;
        }
    }
    return nullptr;
}

bool reaches_host(const ChannelRecord& record) {
    return !is_builtin_device(record.kind);
}

// Until the open succeeds, the new record (and any handle it got) is undone on every way out,
// so that a failed open leaves the number free.
class PendingOpen {
  public:
    PendingOpen(Channels& channels, ChannelNumber number) : channels_(channels), number_(number) {}
    ~PendingOpen() {
        if (committed_)
            return;
        std::unique_ptr<ChannelRecord> record = unlink_channel(channels_, number_);
        if (record && handle_open_) {
            static_cast<void>(dos(channels_).close(record->handle));
        }
    }
    PendingOpen(const PendingOpen&) = delete;
    PendingOpen& operator=(const PendingOpen&) = delete;

    void handle_opened() { handle_open_ = true; }
    void commit() { committed_ = true; }

  private:
    Channels& channels_;
    ChannelNumber number_;
    bool handle_open_ = false;
    bool committed_ = false;
};

platform::AccessMode access_for(ChannelMode mode) {
    switch (mode) {
        case ChannelMode::Read:
            return platform::AccessMode::read_only;
        case ChannelMode::Write:
            return platform::AccessMode::write_only;
        case ChannelMode::Update:
            break;
    }
    return platform::AccessMode::read_write;
}

// Step 7: the existing file, or a new one for Write and Update; Update falls back to
// write-only and then read-only access, so a read-only file still opens for Update.
platform::Handle open_disk_name(Channels& channels, ChannelRecord& record, const Text& name,
                                const CallSite& where) {
    auto opened = dos(channels).open(name, record.access);
    if (opened)
        return *opened;
    if (opened.error() == DosError::file_not_found) {
        if (record.mode == ChannelMode::Read)
            raise_dos_error(opened.error(), where);
        return checked(dos(channels).create(name, platform::DosAttribute{}), where);
    }
    if (record.mode != ChannelMode::Update)
        raise_dos_error(opened.error(), where);
    for (platform::AccessMode fallback :
         {platform::AccessMode::write_only, platform::AccessMode::read_only}) {
        opened = dos(channels).open(name, fallback);
        if (opened) {
            record.access = fallback;
            return *opened;
        }
    }
    raise_dos_error(opened.error(), where);
}

// The first `byte` in [first, last), or last.
const std::uint8_t* find_byte(const std::uint8_t* first, const std::uint8_t* last,
                              std::uint8_t byte) {
    const void* found = std::memchr(first, byte, static_cast<std::size_t>(last - first));
    return found != nullptr ? static_cast<const std::uint8_t*>(found) : last;
}

// A disk file opened for its mode: at its start, emptied for Write, its first block read for
// Read. A character device has no position to set and nothing to cut; it is read raw.
void prepare_opened_handle(Channels& channels, ChannelRecord& record, const CallSite& where) {
    const bool disk = record.kind == ChannelKind::disk_file;
    switch (record.mode) {
        case ChannelMode::Write:
            if (disk) {
                checked(dos(channels).seek(record.handle, 0, platform::SeekOrigin::start), where);
                checked(dos(channels).truncate(record.handle), where);
            }
            break;
        case ChannelMode::Read:
            if (disk) {
                checked(dos(channels).seek(record.handle, 0, platform::SeekOrigin::start), where);
                channel_kind_entry(ChannelKind::disk_file).fill_buffer(channels, record, where);
            } else {
                checked(dos(channels).set_raw_mode(record.handle), where);
            }
            break;
        case ChannelMode::Update:
            if (disk) {
                checked(dos(channels).seek(record.handle, 0, platform::SeekOrigin::start), where);
            } else {
                checked(dos(channels).set_raw_mode(record.handle), where);
            }
            break;
    }
}

}  // namespace

Channels::Channels(platform::Machine& machine, Console& console)
    : machine_(machine), console_(console), console_output_(machine.video) {}

// Reached at the normal end only after close_all_channels; on the way out after a fatal error
// the handles are given back without raising anything (every line is already written).
Channels::~Channels() {
    while (first_) {
        std::unique_ptr<ChannelRecord> record = std::move(first_);
        first_ = std::move(record->next);
        if (reaches_host(*record) && machine_.dos != nullptr) {
            static_cast<void>(machine_.dos->close(record->handle));
        }
    }
}

void open_channel(Channels& channels, const Text& name, ChannelNumber number, ChannelMode mode,
                  const CallSite& where) {
    // 1. The name as the operating system receives it: at most 255 bytes, a-z upper-cased.
    Text prepared = upper_case_ascii(name.substr(0, max_name_length));
    // 2. Wildcards name no single file.
    if (prepared.empty() || platform::has_wildcard(prepared)) {
        raise_error(RuntimeError::bad_file_name, where);
    }
    // 3.
    if (channel_open(channels, number))
        raise_error(RuntimeError::file_already_open, where);
    // 4. The record goes to the head of the list.
    try {
        auto record = std::make_unique<ChannelRecord>();
        record->number = number;
        record->mode = mode;
        record->access = access_for(mode);
        record->buffer_size = mode == ChannelMode::Read ? read_buffer_size : 1;
        record->buffer.resize(record->buffer_size);
        record->next = std::move(channels.head());
        channels.head() = std::move(record);
    } catch (const std::bad_alloc&) {
        raise_error(RuntimeError::out_of_memory, where);
    }
    PendingOpen pending(channels, number);
    ChannelRecord& record = *channels.first();

    // 5, 6. A built-in device: nothing is opened at the operating system.
    if (std::optional<ChannelKind> device = builtin_device_named(prepared)) {
        const ChannelKindEntry& entry = channel_kind_entry(*device);
        bool accepted = (mode == ChannelMode::Read && entry.opens_for_read) ||
                        (mode == ChannelMode::Write && entry.opens_for_write);
        if (!accepted)
            raise_error(RuntimeError::bad_file_mode, where);
        record.kind = *device;
        pending.commit();
        return;
    }

    // 7. A disk name (or a device the operating system knows).
    record.handle = open_disk_name(channels, record, prepared, where);
    pending.handle_opened();

    // 8.
    platform::DeviceInfo info = checked(dos(channels).device_info(record.handle), where);
    record.device_info = info.word;
    record.kind =
        info.is_character_device() ? ChannelKind::character_device : ChannelKind::disk_file;
    // 9. Placed for its mode.
    prepare_opened_handle(channels, record, where);
    pending.commit();
}

int channel_at_end(Channels& channels, ChannelNumber number, const CallSite& where) {
    ChannelRecord& record = open_record(channels, number, where);
    return channel_kind_entry(record.kind).at_end(channels, record, where);
}

Text read_line(Channels& channels, ChannelNumber number, const CallSite& where) {
    ChannelRecord& record = open_record(channels, number, where);
    if (record.mode != ChannelMode::Read)
        raise_error(RuntimeError::bad_file_mode, where);
    const ChannelKindEntry& entry = channel_kind_entry(record.kind);

    // The bytes up to the next CR or Ctrl-Z in the buffer are taken as one run.
    Text line;
    bool ended_by_cr = false;
    for (;;) {
        if (record.index >= record.valid) {
            entry.fill_buffer(channels, record, where);
            if (record.valid == 0)
                break;
        }
        const std::uint8_t* first = record.buffer.data() + record.index;
        const std::uint8_t* last = record.buffer.data() + record.valid;
        const std::uint8_t* stop = find_byte(first, last, cr);
        stop = find_byte(first, stop, ctrl_z);
        const auto run = static_cast<std::size_t>(stop - first);
        if (line.size() + run > max_text_length)
            raise_error(RuntimeError::string_too_long, where);
        line.append(reinterpret_cast<const char*>(first), run);
        record.index = static_cast<std::uint16_t>(record.index + run);
        if (stop == last)
            continue;
        if (*stop == ctrl_z)
            break;
        ++record.index;
        ended_by_cr = true;
        // The LF of a CR LF is skipped also across a buffer edge.
        if (entry.cr_lf_is_one_line_end) {
            channel_fill_if_used_up(channels, record, where);
            if (record.index < record.valid && record.buffer[record.index] == lf) {
                ++record.index;
            }
        }
        break;
    }
    if (!ended_by_cr && line.empty())
        raise_error(RuntimeError::input_past_end, where);
    return line;
}

namespace {

ChannelRecord& writable_record(Channels& channels, ChannelNumber number, const CallSite& where) {
    ChannelRecord& record = open_record(channels, number, where);
    if (record.mode != ChannelMode::Write)
        raise_error(RuntimeError::bad_file_mode, where);
    return record;
}

}  // namespace

void write_text(Channels& channels, ChannelNumber number, const Text& text, const CallSite& where) {
    ChannelRecord& record = writable_record(channels, number, where);
    channel_kind_entry(record.kind).write_text(channels, record, text, where);
    std::size_t column = record.index + text.size();
    record.index = static_cast<std::uint16_t>(column > 0xFFFF ? 0xFFFF : column);
}

void write_line_end(Channels& channels, ChannelNumber number, const CallSite& where) {
    ChannelRecord& record = writable_record(channels, number, where);
    channel_kind_entry(record.kind).write_line_end(channels, record, where);
    record.index = 0;
}

std::int32_t channel_length(Channels& channels, ChannelNumber number, const CallSite& where) {
    ChannelRecord& record = open_record(channels, number, where);
    return channel_kind_entry(record.kind).length(channels, record, where);
}

void close_channel(Channels& channels, ChannelNumber number, const CallSite& where) {
    std::unique_ptr<ChannelRecord> record = unlink_channel(channels, number);
    if (!record || !reaches_host(*record))
        return;
    // The file ends where the writing ended. The handle is given back even when that fails.
    platform::DosStatus cut;
    if (record->mode == ChannelMode::Write && record->kind == ChannelKind::disk_file) {
        cut = dos(channels).truncate(record->handle);
    }
    platform::DosStatus closed = dos(channels).close(record->handle);
    checked(cut, where);
    checked(closed, where);
}

void close_all_channels(Channels& channels, const CallSite& where) {
    while (ChannelRecord* record = channels.first()) {
        close_channel(channels, record->number, where);
    }
}

ChannelNumber free_channel_number(const Channels& channels) {
    ChannelNumber number = 1;
    while (number < INT16_MAX && channel_open(channels, number))
        ++number;
    return number;
}

bool channel_open(const Channels& channels, ChannelNumber number) {
    return find_channel(channels, number) != nullptr;
}

}  // namespace ondrel::runtime
