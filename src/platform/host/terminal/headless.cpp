/*
 * Turns rows of screen cells into a UTF-8 transcript on one descriptor and bytes from another into
 * keys. Rows that leave the grid collect in a buffer, which goes out when it grows large, when a
 * change comes long enough after the last write, or on demand. The keyboard decodes from a buffer
 * of bytes already read, and asks the video to write its transcript before a read that may block.
 * End of input is remembered, so buffered keys are still delivered before the reader reports that
 * there are none.
 */
#include "platform/host/terminal/headless.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/code_page_437.hpp"
#include "platform/host/terminal/key_decoder.hpp"
#include "platform/host/terminal/output_writes.hpp"

namespace ondrel::platform::terminal {

namespace {

constexpr std::size_t flush_threshold = std::size_t{64} * 1024;
constexpr Key enter{0x0D, 0x1C};

// Appends a row as transcript_line makes it; printable ASCII codes are their own glyphs.
void append_transcript_line(std::string& out, std::span<const Cell> row) {
    std::size_t used = row.size();
    while (used > 0 && (row[used - 1].code == 0x20 || row[used - 1].code == 0x00)) {
        --used;
    }
    // The ASCII run at the front goes straight into place; the rest code by code.
    const std::size_t start = out.size();
    // Makes room for the whole row at once; the second resize cuts off what the ASCII run did not
    // fill, so the glyphs appended after it follow without a gap.
    out.resize(start + used);
    std::size_t i = 0;
    for (; i < used; ++i) {
        const std::uint8_t code = row[i].code;
        if (code < 0x20 || code >= 0x7F) {
            break;
        }
        out[start + i] = static_cast<char>(code);
    }
    out.resize(start + i);
    for (; i < used; ++i) {
        const std::uint8_t code = row[i].code;
        if (code >= 0x20 && code < 0x7F) {
            out.push_back(static_cast<char>(code));
        } else {
            out += cp437_glyph_utf8(code);
        }
    }
}

}  // namespace

std::string transcript_line(std::span<const Cell> row) {
    std::string line;
    append_transcript_line(line, row);
    return line;
}

HeadlessVideo::HeadlessVideo(int width, int height, int output_fd)
    : Video(width, height), output_fd_(output_fd) {
    grid().set_row_observer(this);
}

HeadlessVideo::~HeadlessVideo() {
    // The observer is this object, so the grid must drop it before this part is gone. Nothing is
    // written here: rows still buffered go out only if finish() ran first.
    grid().set_row_observer(nullptr);
}

void HeadlessVideo::row_leaving(std::span<const Cell> row) {
    append_transcript_line(transcript_, row);
    transcript_ += '\n';
    // Bounds the buffer while much scrolls by: from empty, rows of 80 ASCII characters take 81
    // bytes each, so the 810th brings it to 65610 and sends it out.
    if (transcript_.size() >= flush_threshold) {
        flush();
    }
}

void HeadlessVideo::changed() {
    if (transcript_.empty()) {
        return;
    }
    auto now = std::chrono::steady_clock::now();
    if (now - last_flush_ >= std::chrono::milliseconds(flush_interval_ms)) {
        flush();
    }
}

void HeadlessVideo::show_now() {
    flush();
}

void HeadlessVideo::flush() {
    if (!gone_ && !write_all(output_fd_, transcript_)) {
        gone_ = true;  // nobody reads the transcript any more
    }
    // Cleared even when the write failed, so a transcript without a reader does not pile up in
    // memory.
    transcript_.clear();
    last_flush_ = std::chrono::steady_clock::now();
}

void HeadlessVideo::finish() {
    if (finished_) {
        return;
    }
    finished_ = true;
    const CellGrid& screen = grid();
    // Rows count from 1, so 0 means a blank screen and adds nothing. Blank rows above the last
    // used one stay: text on rows 1 and 3 gives three lines, the second empty.
    int last = 0;
    for (int row = 1; row <= screen.height(); ++row) {
        if (!transcript_line(screen.row(row)).empty()) {
            last = row;
        }
    }
    for (int row = 1; row <= last; ++row) {
        transcript_ += transcript_line(screen.row(row));
        transcript_ += '\n';
    }
    flush();
}

HeadlessKeyboard::HeadlessKeyboard(int input_fd, Video& video)
    : input_fd_(input_fd), video_(video) {}

HeadlessKeyboard::Next HeadlessKeyboard::next_key() const {
    std::size_t at = used_;
    while (at < pending_.size()) {
        auto byte = static_cast<std::uint8_t>(pending_[at]);
        if (byte == '\n') {
            return {enter, at + 1 - used_};
        }
        if (byte == '\r') {
            // CR LF is one Enter: wait for the byte after the CR unless the input has ended.
            if (at + 1 >= pending_.size() && !ended_) {
                return {};
            }
            return {enter,
                    at + ((at + 1 < pending_.size() && pending_[at + 1] == '\n') ? 2 : 1) - used_};
        }
        if (byte < 0x80) {
            return {key_for_byte(byte), at + 1 - used_};
        }
        DecodeStep step = decode_key(std::string_view(pending_).substr(at), ended_);
        if (step.status == DecodeStatus::need_more) {
            return {};
        }
        // A dropped character still counts towards the length of the key after it: three dropped
        // bytes and then "a" give length 4. If no key follows yet, the length returned is 0 and
        // the dropped bytes are decoded again next time.
        at += step.length;
        if (step.status == DecodeStatus::key) {
            return {step.key, at - used_};
        }
    }
    // A last line without a line end is ended by the end of the input, as a shell runs it.
    if (ended_ && line_open_) {
        return {enter, at - used_};
    }
    return {};
}

std::optional<Key> HeadlessKeyboard::take_key() {
    Next next = next_key();
    used_ += next.length;
    if (next.key) {
        // After an Enter no line is open, so the Enter made up at the end of the input comes at
        // most once.
        line_open_ = !(next.key->code == enter.code && next.key->scan == enter.scan);
    } else if (ended_) {
        used_ = pending_.size();  // what is left forms no key
    }
    return next.key;
}

bool HeadlessKeyboard::read_more(bool block) {
    if (ended_) {
        return false;
    }
    if (!block) {
        pollfd in{input_fd_, POLLIN, 0};
        if (::poll(&in, 1, 0) <= 0) {
            return false;
        }
    }
    // Taken bytes are removed only here, once per read; an unfinished character stays at the front
    // for the new bytes to complete.
    if (used_ > 0) {
        pending_.erase(0, used_);
        used_ = 0;
    }
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(input_fd_, buffer, sizeof buffer);
        if (got > 0) {
            pending_.append(buffer, static_cast<std::size_t>(got));
            return true;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        ended_ = true;  // end of input (or an input that cannot be read)
        // The end counts as news: it can settle a waiting CR or close an open line, so the caller
        // must look for a key again.
        return true;
    }
}

bool HeadlessKeyboard::key_available() {
    if (next_key().key) {
        return true;
    }
    return read_more(false) && next_key().key.has_value();
}

std::optional<Key> HeadlessKeyboard::read_key() {
    for (;;) {
        if (std::optional<Key> key = take_key()) {
            return key;
        }
        // Checked only after take_key(), so that keys still buffered when the input ended are
        // handed out first.
        if (ended_) {
            return std::nullopt;
        }
        video_.show_now();
        read_more(true);
    }
}

}  // namespace ondrel::platform::terminal
